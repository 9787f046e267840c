// The demo board as a caller and as the operator see it: demo/MAIN.PRO runs
// on fakes, and its screens are read back through the terminal emulator at
// the moment the board waits for the next key.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "platform/ShadowScreen.h"
#include "support/Fakes.h"
#include "support/TextFiles.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

using test::DemoFile;

// A caller who types `keys`; what the line carried when the keys ran out is
// the screen the caller looks at while the board waits. Then the line drops.
// The terminal answers the RIPscrip version query at once (`rip_answer`,
// empty for a terminal without RIPscrip); the caller's keys come a moment
// later, as a person types once the screen is there.
class TypingCaller final : public Port {
 public:
  TypingCaller(test::FakeClock* clock, std::string keys, std::string* sent, std::string* at_wait,
               std::string rip_answer = "")
      : clock_(clock),
        keys_(std::move(keys)),
        sent_(sent),
        at_wait_(at_wait),
        rip_answer_(std::move(rip_answer)) {}
  void Write(std::string_view bytes) override {
    sent_->append(bytes);
    if (bytes.find("\x1b[0!") != std::string_view::npos) {
      answer_ = rip_answer_;
      keys_from_ = clock_->monotonic + 0.5;
    }
  }
  int NextTimerMs() override {
    double left = keys_from_ - clock_->monotonic;
    return left > 0 ? int(left * 1000) + 1 : -1;
  }
  int Pending(int timeout_ms) override {
    if (!answer_.empty()) return int(answer_.size());
    if (clock_->monotonic < keys_from_) {
      if (timeout_ms > 0)
        clock_->Advance(std::min(timeout_ms / 1000.0, keys_from_ - clock_->monotonic));
      if (clock_->monotonic < keys_from_) return 0;
    }
    if (keys_.empty()) {
      if (!waited_) *at_wait_ = *sent_;
      waited_ = true;
      if (timeout_ms > 0) clock_->Advance(timeout_ms / 1000.0);
    }
    return int(keys_.size());
  }
  std::string Read(int count) override {
    std::string& from = answer_.empty() ? keys_ : answer_;
    std::string s = from.substr(0, size_t(count));
    from.erase(0, s.size());
    return s;
  }
  bool Carrier() override { return !waited_; }
  void Close() override {}
  bool Reopen(const std::string&) override { return true; }

 private:
  test::FakeClock* clock_;
  std::string keys_;
  std::string* sent_;
  std::string* at_wait_;
  std::string rip_answer_;
  std::string answer_;    // the terminal's answer, not yet read
  double keys_from_ = 0;  // the caller's keys arrive from this time on
  bool waited_ = false;
};

struct Visit {
  std::string saw;      // every byte the caller (or the local screen) got
  std::string at_wait;  // the same, up to the board's wait after the last key
  const char* how;
};

void InstallBoard(test::TestHost& t) {
  t.dir().Write("MAIN.PRO", DemoFile("MAIN.PRO"));
  t.dir().Write("BULLETIN.TXT", DemoFile("BULLETIN.TXT"));
  t.host().config.system_prompt = "[prompt]";
}

// A caller on COM1 types `keys` into the board.
Visit CallerVisits(test::TestHost& t, const std::string& keys, const std::string& rip_answer = "") {
  InstallBoard(t);
  Host& h = t.host();
  h.command_line = "COM1:";
  h.session_state.port_number = 1;
  h.session_state.port_open_string = "COM1:2400,N,8,1";
  h.session_state.direct_rate = "9600";  // no modem to hang up
  t.console().ended_when_empty = false;  // an operator who types nothing
  Visit v;
  OpenPort(h, std::make_unique<TypingCaller>(&t.clock(), keys, &v.saw, &v.at_wait, rip_answer));
  SetOnlineState(h, OnlineState::kCaller);
  RunStatement(h, "RUN 'MAIN'");
  v.how = t.RunLoopUntilDone().how;
  if (v.at_wait.empty()) v.at_wait = v.saw;
  return v;
}

// The operator runs the board on the local console (no port served).
Visit OperatorVisits(test::TestHost& t, const std::string& keys,
                     const std::string& run = "RUN 'MAIN'") {
  InstallBoard(t);
  t.console().Type(run + "\r" + keys);
  Visit v;
  auto e = t.RunLoopUntilDone();
  v.saw = v.at_wait = e.output;
  v.how = e.how;
  return v;
}

struct Screen {
  explicit Screen(const std::string& bytes) { screen.Feed(bytes); }
  ShadowScreen screen;
  // The whole screen, rows joined by "\n", trailing empty rows removed.
  std::string Text() const {
    int last = 0;
    for (int r = 1; r <= ShadowScreen::kRows; ++r)
      if (!Row(r).empty()) last = r;
    std::string all;
    for (int r = 1; r <= last; ++r) all += Row(r) + (r < last ? "\n" : "");
    return all;
  }
  std::string Row(int r) const { return screen.RowText(r); }
};

TEST(DemoBoardTest, TheBulletinFollowsTheLightBarInPlainColours) {
  // Enter on the bar, and the item's digit, both leave the bar's reverse
  // video behind before the screen is cleared.
  for (const char* choose : {"\r", "1"}) {
    test::TestHost t;
    Visit v = CallerVisits(t, std::string("Ann\r") + choose);
    Screen s(v.at_wait);
    EXPECT_NE(s.Row(2).find("VORTAN demo board - bulletin of the day"), std::string::npos)
        << s.Text();
    EXPECT_NE(s.Text().find("Press any key for the menu..."), std::string::npos) << s.Text();
    EXPECT_EQ(s.Text().find("Main menu"), std::string::npos) << s.Text();
    EXPECT_EQ(s.Text().find("Log off"), std::string::npos) << s.Text();
    for (int column : {4, 10, 30}) {
      ShadowScreen::Cell c = s.screen.CellAt(2, column);
      EXPECT_FALSE(c.reverse) << choose << " column " << column;
      EXPECT_EQ(c.background, -1) << choose << " column " << column;
    }
    // The bulletin's own colour word is yellow on the default background.
    int row = 0;
    for (int r = 1; r <= ShadowScreen::kRows && !row; ++r)
      if (s.Row(r).rfind("Colour codes", 0) == 0) row = r;
    ASSERT_NE(row, 0) << s.Text();
    ShadowScreen::Cell word = s.screen.CellAt(row, 1);
    EXPECT_EQ(word.foreground, 3);
    EXPECT_FALSE(word.reverse);
    EXPECT_EQ(word.background, -1);
  }
}

TEST(DemoBoardTest, EveryMenuIsDrawnOnACleanScreen) {
  struct Case {
    const char* keys;
    const char* stale;  // what the screen before showed
  } cases[] = {
      {"Ann\r3(2+3)*4\r ", "The answer is 20"},
      {"Ann\r2\r ", "Send a message to"},
      {"Ann\r2bob\rhello\r ", "Sent to bob."},
      {"Ann\r1 ", "bulletin of the day"},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    Visit v = CallerVisits(t, c.keys);
    Screen s(v.at_wait);
    EXPECT_EQ(s.Text().find(c.stale), std::string::npos) << c.keys << "\n" << s.Text();
    EXPECT_EQ(s.Row(1), "The VORTAN demo board") << s.Text();
    EXPECT_EQ(s.Row(2), "Signed on as Ann.") << s.Text();
    EXPECT_NE(s.Row(9).find("Main menu"), std::string::npos) << s.Text();
    EXPECT_NE(s.Row(14).find("Log off"), std::string::npos) << s.Text();
  }
}

TEST(DemoBoardTest, TheFirstMenuLeavesTheGreetingReadable) {
  test::TestHost t;
  Visit v = CallerVisits(t, "Ann\r");
  Screen s(v.at_wait);
  EXPECT_EQ(s.Row(1), "Welcome to the VORTAN demo board");
  EXPECT_EQ(s.Row(5), "Hello, Ann.  Messages sent to you will appear as you type.");
  EXPECT_EQ(s.Row(6), "Press Ctrl-G at any prompt and type MAIN or BYE to jump there.");
  EXPECT_EQ(s.Row(7), "");
  EXPECT_NE(s.Row(9).find("Main menu"), std::string::npos) << s.Text();
  // A caller is not offered the operator's way out.
  EXPECT_EQ(v.saw.find("Back to the command prompt"), std::string::npos);
}

TEST(DemoBoardTest, GreetingAndGoodbyeUseOneName) {
  struct Case {
    const char* keys;
    const char* hello;  // nullptr: the caller left before the greeting
    const char* goodbye;
  } cases[] = {
      {"ann\r4", "Hello, Ann.", "Goodbye, Ann."},
      {"  mary   ann \r4", "Hello, Mary Ann.", "Goodbye, Mary Ann."},
      {"\r4", "Hello, Guest.", "Goodbye, Guest."},
      {"bob\rX", "Hello, Bob.", "Goodbye, Bob."},
      // The GO prompt from the light bar, and from the name question.
      {"bob\r\aBYE\r", "Hello, Bob.", "Goodbye, Bob."},
      {"\aBYE\r", nullptr, "Goodbye, Guest."},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    Visit v = CallerVisits(t, c.keys);
    if (c.hello) {
      EXPECT_NE(v.saw.find(c.hello), std::string::npos) << c.keys << v.saw;
    }
    size_t bye = v.saw.find(std::string(c.goodbye) + "  Call again!\r\n");
    EXPECT_NE(bye, std::string::npos) << c.keys << v.saw;
    // The goodbye is on a screen of its own.
    EXPECT_EQ(Screen(v.saw.substr(0, bye + 1)).Row(1).rfind("G", 0), 0u) << c.keys;
    EXPECT_STREQ(v.how, "restart") << c.keys;
  }
}

TEST(DemoBoardTest, LogOffHidesTheProgramCounterFromTheCaller) {
  for (const char* keys : {"Ann\r4", "Ann\r\aBYE\r"}) {
    test::TestHost t;
    Visit v = CallerVisits(t, keys);
    size_t report = v.saw.find("END RUN: (1) Normal Exit");
    ASSERT_NE(report, std::string::npos) << v.saw;
    EXPECT_EQ(v.saw.substr(report), "END RUN: (1) Normal Exit\r\n") << keys;
    EXPECT_EQ(v.saw.find("-pgm-ctr"), std::string::npos) << keys;
  }
}

TEST(DemoBoardTest, TheOperatorGetsBackToThePrompt) {
  test::TestHost t;
  Visit v = OperatorVisits(t, "Op\r5PRINT 'prompt ok'\r");
  EXPECT_NE(v.saw.find("Back to the command prompt"), std::string::npos);
  size_t back = v.saw.find("Back at the command prompt.  RUN 'MAIN' starts the board again.");
  ASSERT_NE(back, std::string::npos) << v.saw;
  EXPECT_NE(v.saw.find("[prompt]PRINT 'prompt ok'\r\nprompt ok\r\n", back), std::string::npos)
      << v.saw.substr(back);
  EXPECT_EQ(v.saw.find("END RUN"), std::string::npos);
  EXPECT_STREQ(v.how, "input ended");
}

// Compiled in memory, every label still names its line.
TEST(DemoBoardTest, TheBoardRunsCompiledToo) {
  test::TestHost t;
  Visit v = OperatorVisits(t, "Ann\r3(2+3)*4\r 1 4", "PRUN 'MAIN'");
  EXPECT_NE(v.saw.find("The answer is 20"), std::string::npos) << v.saw;
  EXPECT_NE(v.saw.find("VORTAN demo board - bulletin of the day"), std::string::npos);
  EXPECT_NE(v.saw.find("Goodbye, Ann."), std::string::npos);
  EXPECT_EQ(v.saw.find("!ERROR"), std::string::npos) << v.saw;
}

TEST(DemoBoardTest, ACallerPressingFiveStaysInTheMenu) {
  test::TestHost t;
  Visit v = CallerVisits(t, "Ann\r5");
  EXPECT_EQ(v.saw.find("Back at the command prompt"), std::string::npos);
  EXPECT_EQ(v.saw.find("[prompt]"), std::string::npos);
  Screen s(v.at_wait);
  EXPECT_NE(s.Row(9).find("Main menu"), std::string::npos) << s.Text();
}

// A terminal that answers the version query gets the menu drawn in
// RIPscrip, with a button per item; its caller picks by click or digit.
TEST(DemoBoardTest, ARipscripCallerGetsTheMenuAsAPicture) {
  test::TestHost t;
  Visit v = CallerVisits(t, "Ann\r1\r", "RIPSCRIP015400");
  for (const char* line :
       {"!|*\r", "!|1K\r", "!|S0101\r", "!|B3C0UEG82\r", "!|L3C1YEG1Y\r",
        "!|@6Y19VORTAN demo board\r", "!|1U5K2IC83C1D00<>1 Bulletin of the day<>1^M\r",
        "!|1U5K69C8731G00<>4 Log off<>4^M\r"})
    EXPECT_NE(v.saw.find(line), std::string::npos) << line;
  EXPECT_EQ(v.saw.find("Main menu"), std::string::npos);  // no light bar
  Screen s(v.at_wait);
  EXPECT_NE(s.Row(2).find("VORTAN demo board - bulletin of the day"), std::string::npos)
      << s.Text();
  // The picture is taken down before the text screen goes on.
  size_t last_reset = v.saw.rfind("!|*\r");
  EXPECT_LT(last_reset, v.saw.find("bulletin of the day"));
  EXPECT_GT(last_reset, v.saw.find("Click a button"));
}

// Any other terminal gets only the question, once, and the light bar; the
// operator's screen is not asked at all.
TEST(DemoBoardTest, OtherCallersGetTheLightBarAndNoRipscrip) {
  test::TestHost t;
  Visit v = CallerVisits(t, "Ann\r4");
  EXPECT_EQ(v.saw.find("!|"), std::string::npos);
  size_t query = v.saw.find("\x1b[0!");
  ASSERT_NE(query, std::string::npos);
  EXPECT_EQ(v.saw.find("\x1b[0!", query + 1), std::string::npos);
  EXPECT_NE(v.saw.find("Main menu"), std::string::npos);
  EXPECT_NE(v.saw.find("Goodbye, Ann."), std::string::npos);
  test::TestHost local;
  Visit o = OperatorVisits(local, "Ann\r4");
  EXPECT_EQ(o.saw.find("\x1b[0!"), std::string::npos);
  EXPECT_EQ(o.saw.find("!|"), std::string::npos);
}

}  // namespace
}  // namespace vortan
