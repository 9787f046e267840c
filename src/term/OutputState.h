// The output path's state: the online state, echo, terminal mode and the
// serial port (file number 5).
#pragma once

#include <memory>

#include "platform/Port.h"

namespace vortan {

struct OutputState {
  int online_state = 0;          // `OnlineState`: 0 closed, -1 open, 1 caller on line
  bool echo_suppressed = false;  // `EchoSuppressed`
  int terminal_mode = 0;         // `TerminalMode`: 0 ANSI, otherwise TTY
  std::unique_ptr<Port> port;    // the serial port (file number 5)
};

}  // namespace vortan
