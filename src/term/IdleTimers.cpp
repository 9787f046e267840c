// The idle timers of the input loops and the key wait built on them.
#include "term/IdleTimers.h"

#include <algorithm>

#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "term/Output.h"

namespace vortan {

namespace {

constexpr double kIdleSeconds = 300;
constexpr double kBellSeconds = 50;
constexpr double kMessageSeconds = 10;

}  // namespace

IdleTimers::IdleTimers(Host& host, const IdleRules& rules) : host_(host), rules_(rules) {
  Restart();
}

void IdleTimers::Restart() {
  double now = host_.clock.Monotonic();
  inactivity_deadline_ = now + kIdleSeconds;
  message_poll_time_ = now + kMessageSeconds;
  bell_time_ = now + kBellSeconds;
}

// The bell and the inactivity prompt are for a caller on line, not on a
// direct (null-modem) connection.
bool IdleTimers::Supervised() const {
  return host_.line.online != OnlineState::kClosed && host_.session_state.direct_rate.empty();
}

IdleEvent IdleTimers::Run(bool messages_wanted) {
  InputState& in = host_.input;
  Clock& clock = host_.clock;
  const bool supervised = Supervised();
  IdleEvent event = IdleEvent::kNothing;
  double now = clock.Monotonic();
  if (rules_.messages && (supervised || rules_.messages_always) && now > message_poll_time_) {
    message_poll_time_ = now + kMessageSeconds;
    if (in.olm_polling && messages_wanted && in.deliver_messages && in.deliver_messages(host_)) {
      if (rules_.messages_interrupt) return IdleEvent::kMessagesShown;
      // Only a delivery that showed something restarts the idle timers, so
      // polling never keeps an idle caller on line.
      bell_time_ = clock.Monotonic() + kBellSeconds;
      inactivity_deadline_ = clock.Monotonic() + kIdleSeconds;
      event = IdleEvent::kMessagesShown;
    }
  }
  if (!supervised) return event;
  if (rules_.bell && now > bell_time_) {
    bell_time_ = now + kBellSeconds;
    OutputText(host_, "\a");
  }
  if (!rules_.inactivity) return event;
  const bool past_deadline =
      rules_.session_deadline && clock.SecondsOfDay() > host_.session_state.deadline;
  if (now > inactivity_deadline_ || past_deadline) {
    if (rules_.bell) OutputText(host_, "\a");
    if (in.session_check) {
      in.session_check(host_);
    } else if (clock.SecondsOfDay() > host_.session_state.deadline) {
      // Without the inactivity prompt the time limit still ends the call,
      // rather than ringing on every look.
      RaiseError(1, rules_.site);
    }
    inactivity_deadline_ = clock.Monotonic() + kIdleSeconds;
    bell_time_ = clock.Monotonic() + kBellSeconds;
    return IdleEvent::kPrompted;
  }
  return event;
}

double IdleTimers::NextDeadline(bool messages_wanted) const {
  const InputState& in = host_.input;
  const bool supervised = Supervised();
  double next = kNoDeadline;
  // A poll that could show nothing is left to the next wake for another
  // reason; it only moves its own time on.
  if (rules_.messages && (supervised || rules_.messages_always) && in.olm_polling &&
      messages_wanted && in.deliver_messages)
    next = std::min(next, message_poll_time_);
  if (!supervised) return next;
  if (rules_.bell) next = std::min(next, bell_time_);
  if (rules_.inactivity) {
    next = std::min(next, inactivity_deadline_);
    if (rules_.session_deadline) {
      // The deadline is a time of day: one past midnight is never reached,
      // and a wake for it then finds the day begun again and looks anew.
      Clock& clock = host_.clock;
      double left = host_.session_state.deadline - clock.SecondsOfDay();
      next = std::min(next, clock.Monotonic() + std::max(left, 0.0));
    }
  }
  return next;
}

void IdleTimers::Wait(bool messages_wanted) {
  WaitForInput(host_, NextDeadline(messages_wanted));
}

std::string WaitKeyUnder(Host& host, const IdleRules& rules) {
  IdleTimers timers(host, rules);
  for (;;) {
    std::string key = ReadKey(host);
    if (!key.empty()) return key;
    timers.Run();
    timers.Wait();
  }
}

}  // namespace vortan
