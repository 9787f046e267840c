// Waiting for a call on the virtual modem, in-process with the fake clock:
// the operator keys F10, ESC and F1, and error 99 from the modem.
#include <gtest/gtest.h>

#include "host/Modem.h"
#include "host/RunLoop.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "support/FreePorts.h"
#include "term/CallerLine.h"
#include "term/Keys.h"

namespace vortan {
namespace {

struct Ending {
  std::string how;
  int code = 0;
  std::string screen;
};

// Serves COM1 on a virtual modem with the operator's keys queued.
Ending Serve(test::TestHost& t, const std::string& keys) {
  std::string line = "tcp:127.0.0.1:" + std::to_string(test::FreePort());
  t.host().env = [line](const std::string& name) {
    return name == "VORTAN_COM1" ? line : std::string();
  };
  SessionState& s = t.host().session_state;
  s.port_open_string = "COM1:2400,N,8,1,ME,FE,DT";
  s.port_number = 1;
  s.port_label = "PORT 1";
  t.host().command_line = "COM1:";
  t.host().config.system_prompt = "[prompt]";
  t.console().keys.clear();
  for (char c : keys) {
    if (c == '!')
      t.console().TypeExtended(68);  // F10
    else if (c == '?')
      t.console().TypeExtended(59);  // F1
    else
      t.console().Type(std::string(1, c));
  }
  Ending e;
  try {
    ServePort(t.host());
  } catch (const HostExit& x) {
    e.how = "exit";
    e.code = x.status;
  } catch (const Recycle&) {
    e.how = "recycle";
  } catch (const FullRestart&) {
    e.how = "restart";
  } catch (const InputEnded&) {
    e.how = "input ended";
  } catch (const RunError& x) {
    e.how = "error";
    e.code = x.code;
  }
  e.screen = t.console().TakeOutput();
  return e;
}

TEST(ServePortTest, OperatorKeysWhileWaiting) {
  struct {
    const char* keys;
    const char* how;
    const char* shown;
  } cases[] = {
      {"!", "input ended", "[prompt]"},  // F10: the command prompt, port closed
      {"\x1b", "exit", "Waiting for RING..."},
      {"?", "recycle", "Waiting for RING..."},
  };
  for (auto& c : cases) {
    test::TestHost t;
    Ending e = Serve(t, c.keys);
    EXPECT_EQ(e.how, c.how) << c.keys;
    EXPECT_NE(e.screen.find("INITIALIZING COM1:2400,N,8,1,ME,FE,DT\r\n"), std::string::npos);
    EXPECT_NE(e.screen.find("Press ESC to exit to DOS or F10 for command line\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(e.screen.find(c.shown), std::string::npos) << e.screen;
    EXPECT_TRUE(t.dir().Exists("INIT1"));  // created holding ATS0=1
    EXPECT_EQ(t.dir().Read("INIT1"), "ATS0=1\r\n");
    if (std::string(c.how) == "input ended") {
      EXPECT_EQ(t.host().line.online, OnlineState::kClosed);
    }
  }
}

// Nobody calls for an hour: the node sleeps through it, waking for the
// modem's replies and the pauses of its dialogue and not otherwise, and
// then starts afresh.
TEST(ServePortTest, ANodeWithoutACallSleepsTheHourThenRestarts) {
  test::TestHost t;
  double start = t.clock().monotonic;
  long wakes_before = t.clock().advances;
  Ending e = Serve(t, "");
  EXPECT_EQ(e.how, "restart");
  EXPECT_NE(e.screen.find("Waiting for RING..."), std::string::npos);
  // Six seconds of dialogue pauses, then the hour.
  EXPECT_NEAR(t.clock().monotonic - start, 6 + 3600, 0.5);
  EXPECT_LE(t.clock().advances - wakes_before, 20);
}

TEST(ServePortTest, TheConnectedRateReplacesTheWholeRateField) {
  struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"COM1:1200,N,8,1,ME,FE,DT", "COM1:2400,N,8,1,ME,FE,DT"},
      {"COM1:24,N,8,1,ME,FE,DT", "COM1:2400,N,8,1,ME,FE,DT"},
      {"COM1:,N,8,1", "COM1:2400,N,8,1"},
      {"COM2:300", "COM2:2400"},
      {"COM1:", "COM1:2400"},
  };
  for (auto& c : cases) {
    std::string text = c.before;
    ReplaceRateField(text, "2400");
    EXPECT_EQ(text, c.after) << c.before;
  }
}

}  // namespace
}  // namespace vortan
