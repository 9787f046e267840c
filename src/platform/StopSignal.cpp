// The stop flag. A signal handler can only set a flag of static storage:
// it is the one piece of state outside a Host, and nothing but the handler
// writes it.
#include "platform/StopSignal.h"

#include <signal.h>
#include <unistd.h>

namespace vortan {

volatile std::sig_atomic_t stop_signal::requested = 0;

namespace {

volatile sig_atomic_t notice_taken = 0;

// A stop that arrives between the host's last look at the flag and its
// next wait would sleep until that wait's deadline: after a stop, an alarm
// every second wakes any wait, so the flag is seen within a second.
void OnAlarm(int) {
  ::alarm(1);
}

void OnStop(int) {
  stop_signal::requested = 1;
  ::alarm(1);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnAlarm;
  ::sigaction(SIGALRM, &sa, nullptr);
}

bool TakeStopNotice() {
  if (!stop_signal::requested || notice_taken) return false;
  notice_taken = 1;
  return true;
}

}  // namespace vortan
