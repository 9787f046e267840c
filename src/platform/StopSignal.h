// SIGTERM and SIGINT for a host: they only note that a stop was asked for,
// and the host ends its call at the next key read or statement, as a
// normal end. Blocking reads, writes and locks go on (SA_RESTART); a wait
// in poll wakes up.
#pragma once

#include <csignal>

namespace vortan {

namespace stop_signal {
// Written only by the signal handler (StopSignal.cpp); read here so that
// the look between two statements is one load.
extern volatile std::sig_atomic_t requested;
}  // namespace stop_signal

void CatchStopSignals();
inline bool StopRequested() {
  return stop_signal::requested != 0;
}
// True the first time it is called after a stop was asked for: the notice
// to the caller is shown once.
bool TakeStopNotice();

}  // namespace vortan
