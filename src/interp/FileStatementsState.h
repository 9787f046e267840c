// What the file, directory, DOS and door statements keep between
// statements: the READ ALL flag, the DIR find-next search, the register
// array and the environment changes SETENV made.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DoorRelay.h"
#include "platform/Process.h"

namespace vortan {

// The matches of the last DIR with a mask; DIR '' hands out the next one.
struct DirectorySearch {
  std::vector<std::string> names;
  size_t next = 0;
};

struct FileStatementsState {
  bool read_all = false;  // set by ALL, cleared by the READ that uses it
  DirectorySearch search;
  // 0 flags, 1 AX, 2 BX, 3 CX, 4 DX, 5 SI, 6 DI, 7 BP, 8 DS, 9 ES.
  std::array<int16_t, 10> registers{};
  // NAME -> value set by SETENV over the host's own environment; an empty
  // value removes the variable.
  std::map<std::string, std::string> environment;
  // How EXECUTE and DOOR start programs; a harness that must not start
  // any puts its own here.
  int (*run_process)(const ProcessRequest&) = RunProcess;
  // How DOOR runs a program for a caller on a telnet line.
  int (*run_relayed)(const ProcessRequest&, Port&) = RunRelayedProcess;
};

}  // namespace vortan
