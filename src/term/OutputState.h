// The output path's state: echo and the terminal mode. The caller's port
// and the online state are the line's (term/CallerLineState.h).
#pragma once

namespace vortan {

struct OutputState {
  bool echo_suppressed = false;  // `EchoSuppressed`
  int terminal_mode = 0;         // `TerminalMode`: 0 ANSI, otherwise TTY
  // Bytes were written to the local screen or the port since the last
  // flush: only then may either hold any, so a flush with nothing written
  // costs one test (the run loop flushes after every statement).
  bool unflushed = true;
};

}  // namespace vortan
