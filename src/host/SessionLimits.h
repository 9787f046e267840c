// Session limits: the session deadline that TIMEOUT sets and the check the
// line input runs when a caller has been idle or is past the deadline.
#pragma once

namespace vortan {

struct Host;

// `SessionCheck`: past the deadline the call ends with the time-limit
// message; otherwise the caller is asked to press a key. Returns when a key
// other than Ctrl-C arrives within 30 seconds, else raises error 1.
void SessionCheck(Host& host);

// TIMEOUT n: the deadline becomes now + 60 * n seconds of the day.
void SetSessionDeadline(Host& host, double minutes);
// TIMEOUT: the whole minutes left, rounded down (negative once past).
double MinutesLeft(Host& host);

}  // namespace vortan
