// The idle timers of a wait for keys, one policy for every input loop: the
// bell every 50 seconds, the inactivity prompt after 300 seconds or past
// the session deadline, and the on-line message poll every 10 seconds. The
// loop asks them for their nearest deadline and blocks in `WaitForInput`
// until then, so a caller who types nothing costs the node a wake per
// deadline and nothing more.
#pragma once

#include "term/Keys.h"

namespace vortan {

struct Host;

// Which timers a loop runs. The bell, the inactivity prompt and the
// session deadline apply only to a caller on line without a direct
// connection.
struct IdleRules {
  bool messages = false;            // on-line messages every 10 seconds (OLM)
  bool messages_always = false;     // ... also off line or on a direct connection
  bool messages_interrupt = false;  // messages shown end the look: the loop redraws
  bool bell = false;                // BEL every 50 seconds, and before the prompt
  bool inactivity = false;          // the inactivity prompt after 300 seconds
  bool session_deadline = false;    // ... and once the session deadline has passed
  int site = 0;  // the error that ends the call past the deadline without a prompt
};

// The line input: everything, messages also locally.
inline constexpr IdleRules kLineInputRules{true, true, false, true, true, true, 5203};
// The light bar: everything on line; shown messages and the prompt redraw it.
inline constexpr IdleRules kLightBarRules{true, false, true, true, true, true, 5303};
// `WaitKey`: the inactivity prompt alone.
inline constexpr IdleRules kKeyWaitRules{false, false, false, false, true, false, 5203};
// CWAIT: no timer at all.
inline constexpr IdleRules kNoIdleRules{};

// What one look at the timers did.
enum class IdleEvent {
  kNothing,
  kMessagesShown,  // waiting on-line messages were shown
  kPrompted,       // the inactivity prompt ran and the caller answered
};

class IdleTimers {
 public:
  // Starts every timer from now.
  IdleTimers(Host& host, const IdleRules& rules);
  // Starts them again: after a key, or when the loop draws itself anew.
  void Restart();
  // Runs whatever is due. `messages_wanted` is false while showing
  // messages would break into something the caller has begun typing.
  IdleEvent Run(bool messages_wanted = true);
  // The monotonic time of the next timer that can do something, or
  // kNoDeadline.
  double NextDeadline(bool messages_wanted = true) const;
  // Blocks until input may be waiting or the next timer is due.
  void Wait(bool messages_wanted = true);

 private:
  bool Supervised() const;

  Host& host_;
  IdleRules rules_;
  double inactivity_deadline_ = 0;
  double bell_time_ = 0;
  double message_poll_time_ = 0;
};

// Waits for one key under `rules` and returns it.
std::string WaitKeyUnder(Host& host, const IdleRules& rules);

}  // namespace vortan
