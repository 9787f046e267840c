// Keys and lines from the caller and the operator: `ReadKey`,
// `KeyWaiting`, `WaitKey` and `ReadLine` with their editing keys, the one
// wait for input, the plain pause, and the local cursor position. Every
// wait blocks in the platform's poll until input or its next deadline;
// none spins. The idle timers are in IdleTimers.h.
#pragma once

#include <limits>
#include <string>

#include "term/InputState.h"

namespace vortan {

struct Host;

// One key from the port or the local keyboard, or the empty text; never
// waits. Ctrl-C and a lost carrier end the session (error 1).
std::string ReadKey(Host& host);
// One key of the local keyboard only (keys put aside during a pause come
// first); an extended key reads as nothing, then as its scan code.
std::string ReadLocalKey(Host& host);
bool KeyWaiting(Host& host);
// Waits for one key, running the inactivity check, and returns it.
std::string WaitKey(Host& host);
// Waits up to `seconds` for one key from either keyboard, with no idle
// timer; empty on timeout.
std::string WaitKeyFor(Host& host, double seconds);
// Reads one line with echo and editing; the line end is not included.
std::string ReadLine(Host& host);

// A wait that only input ends.
inline constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

// The one wait for input: blocks in a single poll on the keyboard and the
// caller's line until either may have a key, the line's own timers are
// due, or `deadline` (monotonic seconds) has passed. Returns at once when
// the caller is gone, so the next key read ends the call. Throws
// InputEnded when piped input has ended and no port is served, so no
// caller waits for a key that will never come.
void WaitForInput(Host& host, double deadline);

// `Pause`: waits the given number of seconds on the monotonic clock.
void Pause(Host& host, double seconds);

// The local screen's cursor, counted from 1.
int LocalCursorRow(Host& host);
int LocalCursorColumn(Host& host);

// Piped input has ended and no port is served: the host ends with status 0.
struct InputEnded {};

}  // namespace vortan
