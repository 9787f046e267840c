// Restarts of a serving host whose port will not open: the question waits
// its ten seconds without a keyboard, the restarts back off, and each
// attempt reports once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/Startup.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// One host after another, as the executable runs them, on the fakes; the
// keyboard has ended (standard input not a terminal).
TEST(RestartTest, AFailingPortBacksOffAndReportsOncePerAttempt) {
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  test::TempDir dir;
  dir.Write("VORTAN.CFG", kConfig);
  std::string line = dir.File("no-such-line");
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = dir.path();
  platform.env = [line](const std::string& name) {
    return name == "VORTAN_COM1" ? line : std::string();
  };
  RestartBackoff backoff;
  const double pauses[] = {1, 2, 4, 8, 16, 32, 60, 60};
  for (double pause : pauses) {
    double start = clock.monotonic;
    Host host(platform);
    bool restarted = false;
    try {
      StartHost(host, "COM1:");
    } catch (const FullRestart&) {
      restarted = true;
    }
    ASSERT_TRUE(restarted);
    // The unanswered question took its ten seconds.
    EXPECT_NEAR(clock.monotonic - start, 10, 0.1);
    backoff.AfterRestart(host, clock);
    EXPECT_NEAR(clock.monotonic - start, 10 + pause, 0.1);
    std::string shown = console.TakeOutput();
    EXPECT_EQ(Count(shown, "!ERROR: (68) Device Unavailable"), 1u) << shown;
    EXPECT_EQ(Count(shown, "(R)etry, (C)ancel, (S)kip --> "), 1u);
  }
}

TEST(RestartTest, AnyOtherRestartStartsThePausesOver) {
  test::TestHost t;
  test::FakeClock& clock = t.clock();
  RestartBackoff backoff;
  t.host().modem.port_failed = true;
  backoff.AfterRestart(t.host(), clock);
  backoff.AfterRestart(t.host(), clock);
  EXPECT_EQ(backoff.NextPause(), 4);
  t.host().modem.port_failed = false;
  double before = clock.monotonic;
  backoff.AfterRestart(t.host(), clock);
  EXPECT_EQ(clock.monotonic, before);  // no pause after a restart of a working node
  EXPECT_EQ(backoff.NextPause(), 1);
}

// The real executable with standard input at its end, for a couple of
// seconds: it starts once (a banner), asks once, and waits.
TEST(RestartTest, TheExecutableDoesNotSpinOnABadPort) {
  struct Case {
    const char* line;  // VORTAN_COM1
    const char* tail;
  } cases[] = {
      {"/dev/ttyS9", "COM1:"},
      {"tcp:256.1.1.1:23", "COM1:"},
      {"tcp:127.0.0.1:notaport", "COM1:"},
      {"", "COM9:"},
  };
  std::vector<test::TempDir> dirs(std::size(cases));
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    dirs[i].Write("VORTAN.CFG", kConfig);
    std::string cmd = "cd '" + dirs[i].path() + "' && VORTAN_COM1='" + cases[i].line +
                      "' timeout 2 '" VORTAN_BINARY "' " + cases[i].tail +
                      " </dev/null >out.txt 2>&1";
    runs.emplace_back([cmd] { (void)std::system(cmd.c_str()); });
  }
  for (auto& r : runs) r.join();
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string out = dirs[i].Read("out.txt");
    EXPECT_EQ(Count(out, "rv 02.01.94"), 1u) << cases[i].line << cases[i].tail;
    EXPECT_EQ(Count(out, "(R)etry, (C)ancel, (S)kip --> "), 1u) << out;
    EXPECT_LT(out.size(), 2000u);
  }
}

}  // namespace
}  // namespace vortan
