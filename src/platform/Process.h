// Running a command line for EXECUTE and DOOR: /bin/sh -c in a directory,
// with a given environment and optionally other standard input and output,
// in its own process group, waited for.
#pragma once

#include <string>
#include <vector>

namespace vortan {

struct ProcessRequest {
  std::string command;                   // passed to /bin/sh -c as written
  std::string directory;                 // the Linux directory it starts in
  std::vector<std::string> environment;  // NAME=value entries, the whole environment
  int stdin_fd = -1;                     // -1: the host's own standard input
  int stdout_fd = -1;                    // -1: the host's own standard output
  // When the command exits, end whatever it left behind in its process
  // group, so nothing keeps the caller's connection.
  bool end_group = false;
};

// Runs the command and blocks until it ends. Returns its exit status, or
// 128 + the signal that ended it. Raises 5 when no process can be started.
int RunProcess(const ProcessRequest& request);

// The same in two steps, for a host that has work to do while the command
// runs: StartProcess returns its pid (also its process group's id), and
// FinishProcess blocks until it ends, then ends its group when
// `request.end_group` asked for that. The result is RunProcess's.
int StartProcess(const ProcessRequest& request);
int FinishProcess(int pid, bool end_group);

// A descriptor that becomes readable when process `pid` ends; -1 where the
// kernel has none.
int OpenProcessHandle(int pid);

// How long a process group has after SIGHUP before SIGKILL.
inline constexpr int kHangUpGraceMs = 2000;

// Hangs up on the process group `pid` as a dropped line would: SIGHUP, then
// SIGKILL unless the process ends within `kHangUpGraceMs` (seen on
// `pid_fd`, from OpenProcessHandle; -1: SIGKILL at once).
void HangUpGroup(int pid, int pid_fd);

// The environment this process was started with, as NAME=value entries.
std::vector<std::string> ProcessEnvironment();

}  // namespace vortan
