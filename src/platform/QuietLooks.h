// Looks at a caller's line for input, without waiting, that can rest.
// Each look is a system call, and a host listing a long file looks after
// every line; a look that comes soon after one that found nothing is
// answered from what the line already holds.
#pragma once

#include <chrono>

namespace vortan {

class QuietLooks {
 public:
  // Keys and a dropped line show up no later than this after they arrive.
  static constexpr long long kRestUs = 1000;

  // Whether the look about to be taken may rest.
  bool Resting() {
    if (!quiet_) return false;
    return NowUs() - quiet_since_ < kRestUs;
  }
  // A real look, and whether it found anything (input or the end).
  void Looked(bool found) {
    quiet_ = !found;
    if (quiet_) quiet_since_ = NowUs();
  }
  // The host is about to wait on the line's descriptor: the next look is
  // real, or a wait woken by input already there would find nothing, and
  // wake again, for as long as the rest lasts.
  void Wake() { quiet_ = false; }

 private:
  static long long NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool quiet_ = false;
  long long quiet_since_ = 0;
};

}  // namespace vortan
