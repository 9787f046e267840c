// SIGTERM and SIGINT for a host: they only note that a stop was asked for,
// and the host ends its call at the next key read or statement, as a
// normal end. Blocking reads, writes and locks go on (SA_RESTART); a wait
// in poll wakes up.
#pragma once

namespace vortan {

void CatchStopSignals();
bool StopRequested();
// True the first time it is called after a stop was asked for: the notice
// to the caller is shown once.
bool TakeStopNotice();

}  // namespace vortan
