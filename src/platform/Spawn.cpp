// Node processes on Linux: fork and exec with the connection on descriptors
// 0 and 1, waitpid without blocking, and the executable's own path.
#include "platform/Spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace vortan {

pid_t SpawnProcess(const SpawnRequest& request, std::string& why) {
  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::vector<char*> argv, envp;
  for (const std::string& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : request.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int null_fd = request.connection_fd < 0 ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  int conn = request.connection_fd >= 0 ? request.connection_fd : null_fd;

  pid_t pid = ::fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    if (null_fd >= 0) ::close(null_fd);
    return -1;
  }
  if (pid == 0) {
    ::setsid();
    if (conn >= 0) {
      ::dup2(conn, 0);
      ::dup2(conn, 1);
    }
    // The mask and the dispositions survive exec: a node must start as
    // any process does, or SIGTERM would never reach it.
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) ::_exit(126);
    ::execve(request.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (null_fd >= 0) ::close(null_fd);
  return pid;
}

std::vector<ProcessEnd> ReapEndedChildren() {
  std::vector<ProcessEnd> ended;
  for (;;) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid < 0 && errno == EINTR) continue;
    if (pid <= 0) break;
    ProcessEnd e;
    e.pid = pid;
    if (WIFEXITED(status)) e.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    ended.push_back(e);
  }
  return ended;
}

void SignalProcess(pid_t pid, int signal) {
  if (pid > 0) ::kill(pid, signal);
}

std::string OwnExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string EnvironmentValue(const std::string& name) {
  const char* v = ::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace vortan
