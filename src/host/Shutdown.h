// Ending a call because the host was asked to stop (SIGTERM, SIGINT): the
// caller reads a short notice, and the call ends as a normal end (error 1),
// so ONLOGOUT runs, open files, tables and indexes are closed and the line
// hangs up; then the process ends with status 0.
#pragma once

namespace vortan {

struct Host;

constexpr int kStopSite = 1303;
constexpr const char* kStopNotice = "The board is shutting down.  Please call back later.";

// Raises error 1 when a stop was asked for; does nothing otherwise.
void CheckStopRequest(Host& host);

}  // namespace vortan
