// Signals through signalfd, and the one poll the node manager waits in.
#include "platform/Signals.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vortan {

const int kChildEndedSignal = SIGCHLD;
const int kHangUpSignal = SIGHUP;
const int kTerminateSignal = SIGTERM;
const int kInterruptSignal = SIGINT;
const int kKillSignal = SIGKILL;

SignalWatch::SignalWatch(std::initializer_list<int> signals) : signals_(signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals_) {
    // An ignored SIGCHLD (inherited from whoever started us) would reap
    // children unseen: each watched signal gets its default first.
    ::signal(s, SIG_DFL);
    sigaddset(&set, s);
  }
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalWatch::~SignalWatch() {
  if (fd_ >= 0) ::close(fd_);
  sigset_t set;
  sigemptyset(&set);
  for (int s : signals_) sigaddset(&set, s);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

std::vector<int> SignalWatch::Take() {
  std::vector<int> got;
  signalfd_siginfo info;
  for (;;) {
    ssize_t n = ::read(fd_, &info, sizeof info);
    if (n < 0 && errno == EINTR) continue;
    if (n != ssize_t(sizeof info)) break;
    got.push_back(int(info.ssi_signo));
  }
  return got;
}

bool WaitReadable(const std::vector<int>& fds, std::vector<bool>& ready, int timeout_ms) {
  std::vector<pollfd> p;
  for (int fd : fds) p.push_back({fd, POLLIN, 0});
  ready.assign(fds.size(), false);
  int n;
  do {
    n = ::poll(p.data(), p.size(), timeout_ms);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (size_t i = 0; i < p.size(); ++i) ready[i] = p[i].revents != 0;
  return true;
}

}  // namespace vortan
