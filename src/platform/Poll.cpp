// poll(2) for the host's waits.
#include "platform/Poll.h"

#include <poll.h>

#include <algorithm>
#include <cmath>

namespace vortan {

namespace {

// Waits on a few descriptors with one poll call, and turns deadlines in seconds and absent
// timeouts into the milliseconds that call takes.
constexpr int kMaxTimeoutMs = 24 * 3600 * 1000;

}  // namespace

unsigned WaitReadable(std::initializer_list<int> fds, int timeout_ms) {
  struct pollfd set[8];
  unsigned index[8];
  nfds_t count = 0;
  unsigned i = 0;
  for (int fd : fds) {
    if (fd >= 0 && count < 8) {
      set[count] = {fd, POLLIN, 0};
      // Skipped descriptors leave gaps, so each slot remembers its place in the list: for {-1, 5},
      // descriptor 5 sits in slot 0 but reports bit 1.
      index[count++] = i;
    }
    ++i;
  }
  if (::poll(set, count, timeout_ms < 0 ? -1 : timeout_ms) <= 0) return 0;
  unsigned ready = 0;
  for (nfds_t k = 0; k < count; ++k)
    if (set[k].revents) ready |= 1u << index[k];
  return ready;
}

int TimeoutMs(double seconds) {
  // The negated test also sends NaN to the cap, since converting it to int would be undefined.
  // 0.25 seconds gives 251.
  if (!(seconds < kMaxTimeoutMs / 1000.0)) return kMaxTimeoutMs;
  return std::max(int(std::floor(seconds * 1000)) + 1, 1);
}

int SoonerTimeout(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace vortan
