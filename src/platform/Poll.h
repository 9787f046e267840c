// The one blocking wait of the platform: a poll on the descriptors that can
// bring news, with a timeout that comes from the nearest deadline.
#pragma once

#include <initializer_list>

namespace vortan {

// Blocks until one of `fds` (those not -1) is readable or hung up, or
// `timeout_ms` passes (-1: no limit). Bit i of the result is set when
// fds[i] is ready; 0 on a timeout or a signal.
unsigned WaitReadable(std::initializer_list<int> fds, int timeout_ms);

// The poll timeout for a deadline `seconds` away: rounded up past it, so a
// wait never ends just before its deadline and then spins on a zero
// timeout; at least 1 ms, at most a day (the waiting loop looks again).
int TimeoutMs(double seconds);

// The sooner of two poll timeouts, where -1 means none.
int SoonerTimeout(int a, int b);

}  // namespace vortan
