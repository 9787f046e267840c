// Signals as readable events, for a process that waits in poll: the chosen
// signals are blocked and arrive through a descriptor, so nothing runs in
// a handler and no wake-up is lost between a check and the wait.
#pragma once

#include <initializer_list>
#include <vector>

namespace vortan {

// The signals the node manager watches and sends, by name, so that the
// rooms above need no system header.
extern const int kChildEndedSignal;  // SIGCHLD
extern const int kHangUpSignal;      // SIGHUP
extern const int kTerminateSignal;   // SIGTERM
extern const int kInterruptSignal;   // SIGINT
extern const int kKillSignal;        // SIGKILL

class SignalWatch {
 public:
  explicit SignalWatch(std::initializer_list<int> signals);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  int fd() const { return fd_; }
  // The signals that arrived since the last call, in order.
  std::vector<int> Take();

 private:
  int fd_;
  std::vector<int> signals_;
};

// Blocks until one of `fds` is readable or `timeout_ms` passes (-1: no
// limit). `ready[i]` tells which; false when the time ran out.
bool WaitReadable(const std::vector<int>& fds, std::vector<bool>& ready, int timeout_ms);

}  // namespace vortan
