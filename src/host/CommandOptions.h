// The options with two dashes, read before the DOS-style command tail:
// --help, --version, --who and the node manager's. Everything from the
// first argument that is not such an option on is the command tail.
#pragma once

#include <string>
#include <vector>

#include "host/NodeManager.h"
#include "host/RunLoop.h"

namespace vortan {

struct CommandOptions {
  bool help = false;
  bool version = false;
  bool who = false;
  bool manager = false;  // --nodes or --listen given
  NodeManagerSettings nodes;
  size_t tail_start = 0;  // index of the first argument of the command tail
  std::string error;      // set when the options cannot be used
};

CommandOptions ParseCommandOptions(const std::vector<std::string>& args);

// Runs what the options ask for. True when the process is to end with
// `status`; false when the host runs on the tail from `tail_start` on.
bool RunCommandOptions(int argc, char** argv, int& tail_start, int& status);

// The exit status of a host that has ended; an end by error first says why
// in one line on standard error.
int ReportExit(const HostExit& end);

std::string UsageText();
std::string VersionText();

}  // namespace vortan
