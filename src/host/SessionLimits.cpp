// The session deadline and `SessionCheck`. The deadline is a time of day,
// so one that falls after midnight is never reached: the day starts again
// at 0 before it.
#include "host/SessionLimits.h"

#include <cmath>
#include <string>

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"

namespace vortan {

// Error sites 1400-1499.

namespace {

constexpr double kAnswerSeconds = 30;
constexpr const char* kAskText = "Press [ENTER] to continue, or logout in 30 seconds...";

}  // namespace

void SessionCheck(Host& host) {
  if (host.clock.SecondsOfDay() > host.session_state.deadline) {
    ClearScreen(host);
    OutputText(host,
               "SORRY.  Your time limit has been exceeded for this session.  Please call "
               "back.\r\n");
    RaiseError(1, 1401);
  }
  if (host.output.terminal_mode != 0) {
    OutputText(host, std::string("\r\n\r\n\a") + kAskText + "\r\n\a");
  } else {
    OutputText(host, "^B^F^R^w@CHR(7)");
    // The boxed message runs as a statement on top of whatever the reading
    // statement still holds on the argument list; what it leaves is dropped.
    int held = host.interp.args.count;
    ExecuteStatement(host, std::string("WINDOW 20,15,20,65;'") + kAskText + "'");
    if (host.interp.args.count > held) host.interp.args.count = held;
  }
  double give_up = host.clock.Monotonic() + kAnswerSeconds;
  for (;;) {
    // Ctrl-C ends the call inside ReadKey, as at every key read.
    if (!ReadKey(host).empty()) return;
    if (host.clock.Monotonic() > give_up) RaiseError(1, 1402);
    WaitForInput(host, give_up);
  }
}

void SetSessionDeadline(Host& host, double minutes) {
  host.session_state.deadline = host.clock.SecondsOfDay() + 60 * minutes;
}

double MinutesLeft(Host& host) {
  return std::floor((host.session_state.deadline - host.clock.SecondsOfDay()) / 60);
}

}  // namespace vortan
