// The CONNECT connection (file number 6) as it is kept across programs.
#pragma once

#include <memory>

#include "platform/Port.h"

namespace vortan {

struct ConnectState {
  bool active = false;         // `ConnectActive`
  std::unique_ptr<Port> port;  // a serial device; a disk file sits in the file table as number 6
};

}  // namespace vortan
