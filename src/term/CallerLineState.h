// The caller's line: the port (file number 5) and how far the call on it
// has come. One owner, so no code flips the state to reach one side.
#pragma once

#include <memory>
#include <string>

#include "platform/Port.h"

namespace vortan {

// `OnlineState`. The numbers are the ones the state has always had; every
// test of it asks only whether the line is closed.
enum class OnlineState : int {
  kOpen = -1,   // the port is open, no caller yet
  kClosed = 0,  // no port: output goes to the local screen only
  kCaller = 1,  // a caller is on line, from connect to hang-up
};

// Which side a write reaches, and whether it is expanded on the way.
enum class Side { kLocal, kRemote, kBoth };
enum class Form {
  kExpanded,  // caret codes, variable references and at-functions, as `OutputText`
  // The bytes unexpanded, whatever ECHO says: RIPscrip, transfers, what the
  // modem said. A UTF-8 line still carries them in its own code page.
  kRaw,
};

struct CallerLine {
  std::unique_ptr<Port> port;
  OnlineState online = OnlineState::kClosed;
  // Keys the caller typed ahead that a statement had to take off the port
  // to tell them from a terminal's answer (RIPVER); they are read first.
  std::string held_keys;
};

}  // namespace vortan
