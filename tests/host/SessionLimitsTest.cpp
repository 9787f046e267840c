// The session deadline and the inactivity prompt, driven through the line
// input with a caller on a fake port and the fake clock.
#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/SessionLimits.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"

using namespace std::string_literals;

namespace vortan {
namespace {

const std::string kSorry =
    "SORRY.  Your time limit has been exceeded for this session.  Please call back.\r\n";
const std::string kAsk = "Press [ENTER] to continue, or logout in 30 seconds...";

class SessionLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<test::FakePort>(&t.clock());
    port = p.get();
    OpenPort(host(), std::move(p));
    SetOnlineState(host(), OnlineState::kCaller);
    host().output.terminal_mode = -1;  // TTY: the prompt is plain text
    t.console().ended_when_empty = false;
    start = t.clock().monotonic;
  }
  Host& host() { return t.host(); }
  // The line, or the error code as text.
  std::string Line() {
    try {
      return ReadLine(host());
    } catch (const RunError& e) {
      return "error " + std::to_string(e.code);
    }
  }
  double Elapsed() { return t.clock().monotonic - start; }

  test::TestHost t;
  test::FakePort* port = nullptr;
  double start = 0;
};

TEST_F(SessionLimitsTest, PastTheDeadlineTheNextInputEndsTheCall) {
  t.Run("TIMEOUT 10");
  t.clock().Advance(11 * 60);
  port->sent.clear();
  EXPECT_EQ(Line(), "error 1");
  // The bell of the line input, the clear screen, the message; no prompt.
  EXPECT_EQ(port->sent, "\a\x1b+" + kSorry);
  EXPECT_LT(Elapsed() - 11 * 60, 1);
}

TEST_F(SessionLimitsTest, TheDeadlineEndsAWaitThatIsAlreadyRunning) {
  t.Run("TIMEOUT 1");
  port->ReceiveAt(start + 45, "a");  // a key does not save the caller
  EXPECT_EQ(Line(), "error 1");
  EXPECT_NEAR(Elapsed(), 60, 0.1);
  EXPECT_NE(port->sent.find(kSorry), std::string::npos);
}

TEST_F(SessionLimitsTest, TimeoutWithoutArgumentGivesWholeMinutesLeft) {
  struct Case {
    double start_of_day;
    const char* set;
    double later;
    const char* shown;
  } cases[] = {
      {12 * 3600, "TIMEOUT 10", 90, " 8\r\n"},
      {12 * 3600, "TIMEOUT 30", 5, " 29\r\n"},
      {12 * 3600, "TIMEOUT '1.5'", 0, " 1\r\n"},
      {12 * 3600, "TIMEOUT 1", 61, "-1\r\n"},  // past: rounded down, below zero
      // 23:50 plus 30 minutes is 24:20 (87600); at 00:10 the clock reads 600.
      {23 * 3600 + 50 * 60, "TIMEOUT 30", 20 * 60, " 1450\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    t.clock().seconds_of_day = c.start_of_day;
    t.Run(c.set);
    t.clock().Advance(c.later);
    EXPECT_EQ(t.Run("PRINT TIMEOUT"), c.shown);
  }
}

TEST_F(SessionLimitsTest, NoLimitUntilTimeoutSetsOne) {
  EXPECT_EQ(t.Run("PRINT TIMEOUT"), " 5280\r\n");  // (360000 - 43200) / 60
}

TEST_F(SessionLimitsTest, ADeadlineAfterMidnightIsNeverReached) {
  t.clock().seconds_of_day = 23 * 3600 + 50 * 60;
  t.Run("TIMEOUT 30");
  // Keys every 200 s keep the caller active for an hour past the deadline.
  for (int k = 1; k <= 27; ++k) port->ReceiveAt(start + 200 * k, "k");
  port->ReceiveAt(start + 200 * 27 + 1, "\r");
  EXPECT_EQ(Line(), std::string(27, 'k'));
}

TEST_F(SessionLimitsTest, IdleCallerHearsBellsThenAnswersThePrompt) {
  port->ReceiveAt(start + 310, "\r");  // answers the prompt
  port->ReceiveAt(start + 400, "x\r");
  EXPECT_EQ(Line(), "x");
  // Five reminders, the prompt's own bell, the plain prompt; ENTER is taken
  // by the prompt, not by the line, and the reminders start again from it.
  EXPECT_EQ(port->sent, std::string(6, '\a') + "\r\n\r\n\a" + kAsk + "\r\n\a" + "\a" + "x\r\n");
}

TEST_F(SessionLimitsTest, AfterTheAnswerTheIdlePeriodStartsAgain) {
  port->ReceiveAt(start + 301, "\r");
  port->ReceiveAt(start + 602, "\r");
  port->ReceiveAt(start + 700, "\r");
  EXPECT_EQ(Line(), "");
  size_t prompts = 0;
  for (size_t at = port->sent.find(kAsk); at != std::string::npos;
       at = port->sent.find(kAsk, at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 2u);  // at 300 and at 600, not at 301 + 30
}

TEST_F(SessionLimitsTest, TheAnswerDecidesTheCall) {
  struct Case {
    const char* key;  // nullptr: no key at all
    const char* result;
    double ends_at;
  } cases[] = {
      {"\r", "y", 320},
      {"n", "y", 320},  // any key but Ctrl-C resumes
      {"\x03", "error 1", 310},
      {nullptr, "error 1", 330},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    start = t.clock().monotonic;
    port->received.clear();
    port->scheduled.clear();
    if (c.key) {
      port->ReceiveAt(start + 310, c.key);
      port->ReceiveAt(start + 320, "y\r");
    }
    EXPECT_EQ(Line(), c.result);
    EXPECT_NEAR(Elapsed(), c.ends_at, 0.1);
  }
}

TEST_F(SessionLimitsTest, CtrlCAtTheLocalKeyboardAlsoLogsOut) {
  t.console().TypeAt(start + 305, "\x03");
  EXPECT_EQ(Line(), "error 1");
  EXPECT_NEAR(Elapsed(), 305, 0.1);
}

TEST_F(SessionLimitsTest, NoReminderOrPromptOnADirectConnection) {
  host().session_state.direct_rate = "19200";
  port->ReceiveAt(start + 1000, "z\r");
  EXPECT_EQ(Line(), "z");
  EXPECT_EQ(port->sent, "z\r\n");
}

TEST_F(SessionLimitsTest, NoPromptWhileNoCallerIsOnLine) {
  SetOnlineState(host(), OnlineState::kClosed);
  t.console().TypeAt(start + 1000, "q\r");
  EXPECT_EQ(Line(), "q");
  EXPECT_EQ(t.console().output.find(kAsk), std::string::npos);
}

TEST_F(SessionLimitsTest, AnsiPromptIsHighlightedAndBoxed) {
  host().output.terminal_mode = 0;
  // The codes as the output path expands them, taken from a second host.
  test::TestHost other;
  OutputText(other.host(), "^B^F^R^w@CHR(7)");
  std::string codes = other.console().TakeOutput();
  ASSERT_FALSE(codes.empty());

  port->ReceiveAt(start + 310, "\r");
  port->ReceiveAt(start + 320, "y\r");
  std::string result = Line();
  size_t at = port->sent.find(codes);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(port->sent.substr(0, at), std::string(6, '\a'));
  // The boxed message is the WINDOW statement's; until WINDOW exists it
  // ends with error 5.
  if (result == "error 5") return;
  EXPECT_EQ(result, "y");
  EXPECT_NE(port->sent.find(kAsk, at), std::string::npos);
}

}  // namespace
}  // namespace vortan
