// Exit statuses a service manager can act on: 0 for a normal end, not 0
// for an end by error, and then one line on standard error saying why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/CallerLine.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/Startup.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

struct Ended {
  int status;
  std::string error;  // standard error alone
};

Ended RunHost(const test::TempDir& d, const std::string& tail, const std::string& keys) {
  d.Write("keys.in", keys);
  std::string cmd =
      "cd '" + d.path() + "' && '" VORTAN_BINARY "' " + tail + " <keys.in >screen.out 2>error.out";
  int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, d.Read("error.out")};
}

TEST(ExitStatusTest, NormalEndsAreZeroAndEndsByErrorSayWhy) {
  struct Case {
    const char* name;
    const char* config;  // VORTAN.CFG, or null for the usual one
    const char* tail;
    const char* keys;
    int status;
    const char* error;  // the line on standard error; "" for none
  } cases[] = {
      {"QUIT", nullptr, "", "QUIT\r", 0, ""},
      {"end of the keys", nullptr, "", "PRINT 'x'\r", 0, ""},
      {"a compile that worked", nullptr, "-PRX GOOD.PRO", "", 0, ""},
      {"a compile that failed", nullptr, "-PRX GAME.PRO", "", 1,
       "vortan: the compile failed: !ERROR: (75) Path File Access Error"},
      {"a short configuration", "2400\r\n", "", "", 1,
       "vortan: VORTAN.CFG cannot be read: !ERROR: (62) Input Past End"},
      {"an error with /E", nullptr, "/E", "GOTO 'NOWHERE'\r", 1,
       "vortan: error 100 (Invalid Line Number in GOSUB,GOTO,RETURN) with /E"},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    d.Write("VORTAN.CFG", c.config ? c.config : test::kLineConfig);
    d.Write("GOOD.PRO", "PRINT 1\r\n");
    d.Write("GAME.PRO", "PRINT 1\r\n");
    ::mkdir(d.File("GAME.PRX").c_str(), 0755);  // the output cannot be written
    Ended e = RunHost(d, c.tail, c.keys);
    EXPECT_EQ(e.status, c.status) << c.name;
    if (*c.error == 0) {
      EXPECT_EQ(e.error, "") << c.name;
    } else {
      EXPECT_EQ(e.error.rfind(c.error, 0), 0u) << c.name << ": " << e.error;
      // One line.
      EXPECT_EQ(e.error.find('\n'), e.error.size() - 1) << c.name << ": " << e.error;
    }
  }
}

// The port cannot be reopened for the report: the handler's own error ends
// the host by error. (A caller on line without privilege at the prompt is
// the normal end of the call, error 1.)
TEST(ExitStatusTest, AnErrorInsideTheErrorHandlerEndsByError) {
  test::TestHost t;
  Host& h = t.host();
  OpenPort(h, std::make_unique<test::FakePort>(&t.clock()));
  SetOnlineState(h, OnlineState::kCaller);
  h.session_state.port_open_string = "COM1:2400,N,8,1";
  std::string gone = t.dir().File("no-such-line");
  h.env = [gone](const std::string& n) { return n == "VORTAN_COM1" ? gone : std::string(); };
  t.console().Type("GOTO 'NOWHERE'\r");
  int status = -1;
  std::string why;
  try {
    RunLoop(h);
  } catch (const HostExit& e) {
    status = e.status;
    why = e.why;
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(why, "error 68 (Device Unavailable) in the error handler, while handling error 1");
}

// A node whose port will not open retries; with nobody at the keyboard it
// gives up after its tries, and any working start counts them afresh.
TEST(ExitStatusTest, APortThatWillNotOpenIsGivenUpWithNobodyAtTheKeyboard) {
  for (bool keyboard : {false, true}) {
    test::FakeClock clock;
    test::FakeConsole console(&clock);
    console.ended_when_empty = !keyboard;
    test::TempDir dir;
    dir.Write("VORTAN.CFG", test::kLineConfig);
    std::string line = dir.File("no-such-line");
    Platform platform;
    platform.console = &console;
    platform.clock = &clock;
    platform.start_directory = dir.path();
    platform.env = [line](const std::string& name) {
      return name == "VORTAN_COM1" ? line : std::string();
    };
    RestartBackoff backoff;
    int tries = 0;
    bool gave_up = false;
    while (!gave_up && tries < 2 * RestartBackoff::kTries) {
      Host host(platform);
      try {
        StartHost(host, "COM1:");
      } catch (const FullRestart&) {
      }
      ++tries;
      gave_up = backoff.GivesUp(host);
      if (gave_up) {
        EXPECT_EQ(RestartBackoff::GiveUpText(host),
                  "the port COM1:2400,N,8,1,ME,FE,DT (VORTAN_COM1=" + line +
                      ") cannot be opened; gave up after 8 tries");
      }
      backoff.AfterRestart(host, clock);
    }
    if (keyboard) {
      EXPECT_FALSE(gave_up);
    } else {
      EXPECT_TRUE(gave_up);
      EXPECT_EQ(tries, RestartBackoff::kTries);
    }
  }
  test::TestHost t;
  RestartBackoff backoff;
  t.host().modem.port_failed = true;
  for (int i = 1; i < RestartBackoff::kTries; ++i) EXPECT_FALSE(backoff.GivesUp(t.host()));
  t.host().modem.port_failed = false;
  EXPECT_FALSE(backoff.GivesUp(t.host()));
  t.host().modem.port_failed = true;
  EXPECT_FALSE(backoff.GivesUp(t.host()));
}

}  // namespace
}  // namespace vortan
