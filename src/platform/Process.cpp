// Child processes on Linux: fork, a fresh process group, /bin/sh -c, and a
// blocking waitpid. A child on the local terminal gets the terminal's
// foreground while it runs, so it can read keys and Ctrl-C reaches only it.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/Error.h"
#include "platform/StopSignal.h"

extern char** environ;

namespace vortan {

namespace {

constexpr int kSite = 9600;

// Gives the terminal's foreground to `group`; SIGTTOU is blocked meanwhile
// because a background caller of tcsetpgrp would otherwise be stopped.
void SetForeground(int fd, pid_t group) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  (void)tcsetpgrp(fd, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void CloseFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = first; fd < max; ++fd) ::close(fd);
}

}  // namespace

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

namespace {

// Forks and execs the command; `terminal`: the child takes the local
// terminal's foreground.
int Start(const ProcessRequest& request, bool terminal) {
  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::vector<char*> envp;
  envp.reserve(request.environment.size() + 1);
  for (const std::string& e : request.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* argv[] = {"sh", "-c", request.command.c_str(), nullptr};
  const char* dir = request.directory.empty() ? nullptr : request.directory.c_str();

  pid_t pid = ::fork();
  if (pid < 0) ThrowSystemError(errno, kSite + 1);
  if (pid == 0) {
    ::setpgid(0, 0);
    if (terminal) SetForeground(0, ::getpid());
    int in = request.stdin_fd, out = request.stdout_fd;
    // Duplicate both first, so one descriptor may serve as both ends.
    if (in >= 0 && in != 0) ::dup2(in, 0);
    if (out >= 0 && out != 1) ::dup2(out, 1);
    if (in == 0 || out == 1) {
      // Already in place; only clear close-on-exec.
      if (in == 0) ::fcntl(0, F_SETFD, 0);
      if (out == 1) ::fcntl(1, F_SETFD, 0);
    }
    CloseFrom(3);
    const int defaults[] = {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTTIN, SIGTTOU, SIGTSTP, SIGCHLD};
    for (int s : defaults) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dir && ::chdir(dir) != 0) ::_exit(127);
    ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
    ::_exit(127);
  }
  // Set here as well: whichever of parent and child runs first, the group
  // exists before anyone signals it.
  ::setpgid(pid, pid);
  if (terminal) SetForeground(0, pid);
  return pid;
}

// Waits on `pid_fd` for up to `ms` (-1: no limit) through the stop's
// alarms; true once the child has ended. A stop asked for ends a wait
// without limit early (false).
bool AwaitChild(int pid_fd, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = -1;
    if (ms >= 0) {
      auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      left = rest.count() > 0 ? int(rest.count()) : 0;
    }
    pollfd p = {pid_fd, POLLIN, 0};
    int n = ::poll(&p, 1, left);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // nothing to wait on: waitpid decides
    if (ms < 0 && StopRequested()) return false;
  }
}

// Waits for the child to end. A host asked to stop meanwhile hangs up on
// the child's group, as a caller's hang-up does: a service manager's stop
// does not wait for a door to end by itself. Without a pidfd the wait is
// waitpid's alone.
void AwaitEnd(pid_t pid) {
  int pid_fd = OpenProcessHandle(pid);
  if (pid_fd < 0) return;
  if (!AwaitChild(pid_fd, -1)) HangUpGroup(pid, pid_fd);
  ::close(pid_fd);
}

int Finish(pid_t pid, bool end_group, bool terminal) {
  int status = 0;
  pid_t got;
  AwaitEnd(pid);
  do {
    got = ::waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (terminal) SetForeground(0, ::getpgrp());
  if (end_group) ::kill(-pid, SIGKILL);
  if (got < 0) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

}  // namespace

int OpenProcessHandle(int pid) {
#ifdef SYS_pidfd_open
  return int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void HangUpGroup(int pid, int pid_fd) {
  ::kill(-pid, SIGHUP);
  if (pid_fd < 0 || !AwaitChild(pid_fd, kHangUpGraceMs)) ::kill(-pid, SIGKILL);
}

int RunProcess(const ProcessRequest& request) {
  bool terminal = request.stdin_fd < 0 && ::isatty(0) && ::tcgetpgrp(0) == ::getpgrp();
  pid_t pid = Start(request, terminal);
  return Finish(pid, request.end_group, terminal);
}

int StartProcess(const ProcessRequest& request) {
  return Start(request, false);
}

int FinishProcess(int pid, bool end_group) {
  return Finish(pid, end_group, false);
}

}  // namespace vortan
