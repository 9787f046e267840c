// Starting node processes for the node manager and learning how they
// ended: a program started in a directory with an environment and the
// caller's connection as its standard input and output, reaped without
// blocking once SIGCHLD says so.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vortan {

struct SpawnRequest {
  std::string program;                   // the executable's path
  std::vector<std::string> arguments;    // argv, argv[0] included
  std::string directory;                 // where it starts
  std::vector<std::string> environment;  // NAME=value entries, the whole environment
  int connection_fd = -1;                // standard input and output; -1: /dev/null
};

// Starts the program in a session of its own (no controlling terminal, so a
// node never draws on the operator's screen), with every signal unblocked
// and at its default. The pid, or -1 with `why` set.
pid_t SpawnProcess(const SpawnRequest& request, std::string& why);

struct ProcessEnd {
  pid_t pid = 0;
  int exit_status = 0;  // when it exited
  int signal = 0;       // when a signal ended it (then exit_status is 0)
};
// Every child that has ended since the last call; never blocks.
std::vector<ProcessEnd> ReapEndedChildren();
void SignalProcess(pid_t pid, int signal);

// The running executable's own path, for starting copies of it.
std::string OwnExecutable();
bool IsDirectory(const std::string& path);
std::string CurrentDirectory();
// The variable's value in this process's environment; empty when unset.
std::string EnvironmentValue(const std::string& name);

}  // namespace vortan
