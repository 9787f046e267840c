// The CONNECT connection (file number 6) as it is kept across programs. A
// line of its own beside the caller's (term/CallerLineState.h): no online
// state, and the output path never writes to it; SEND does.
#pragma once

#include <memory>

#include "platform/Port.h"

namespace vortan {

struct ConnectState {
  bool active = false;         // `ConnectActive`
  std::unique_ptr<Port> port;  // a serial device; a disk file sits in the file table as number 6
};

}  // namespace vortan
