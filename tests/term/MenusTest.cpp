// The item table and the three boxes read back as rendered screens, the
// light bar's keys and idle timers, the TTY forms, the GO prompt in both
// modes with GO names, and Ctrl-G from the line input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Menus.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {
namespace {

// The screen cell at (row, column) as UTF-8, a blank past the row's end.
std::string CellText(const ShadowScreen& screen, int row, int column) {
  std::string text = screen.RowText(row);
  int at = 1;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    if (at == column) return text.substr(i, n);
    i += n;
    ++at;
  }
  return " ";
}

// Columns [from, to] of a row as UTF-8.
std::string Span(const ShadowScreen& screen, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += CellText(screen, row, c);
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int Bump(Host& h, const std::string& counter) {
  int n = int(NumericValue(LookupVariable(h, counter))) + 1;
  AssignVariable(h, counter, NumberText(n, 7));
  return n;
}

class MenusTest : public ::testing::Test {
 protected:
  MenusTest() {
    // The fixture supplies its own idle hooks where a test needs them.
    host().input.session_check = nullptr;
    host().input.deliver_messages = nullptr;
    host().session.entries[1] = "ANN";
  }
  Host& host() { return t.host(); }
  test::FakeConsole& console() { return t.console(); }
  const ShadowScreen& screen() { return console().screen; }
  std::string Cell(int row, int column) { return CellText(screen(), row, column); }

  void Items(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].empty()) host().menus.items[i + 1] = texts[i];
  }
  // Runs a statement whose keys may run out: true when it finished.
  bool RunUntilKeysEnd(const std::string& statement) {
    try {
      t.Run(statement);
      return true;
    } catch (const InputEnded&) {
      return false;
    }
  }
  test::FakePort& GoOnline() {
    auto port = std::make_unique<test::FakePort>(&t.clock());
    test::FakePort* raw = port.get();
    OpenPort(host(), std::move(port));
    SetOnlineState(host(), OnlineState::kCaller);
    console().ended_when_empty = false;
    return *raw;
  }

  test::TestHost t;
};

TEST_F(MenusTest, WindowFrameTitleAndItemsOnTheScreen) {
  Items({"one", "two", "three", "four", "five"});
  t.Run("WINDOW 5,10,10,40,'News'");
  // Frame rows 4 and 11, columns 9 and 41.
  EXPECT_EQ(Cell(4, 9), "╒");
  EXPECT_EQ(Cell(4, 41), "╕");
  EXPECT_EQ(Cell(11, 9), "╘");
  EXPECT_EQ(Cell(11, 41), "╛");
  EXPECT_EQ(Span(screen(), 4, 10, 40), Repeat("═", 31));
  EXPECT_EQ(Span(screen(), 11, 10, 40), Repeat("═", 31));
  for (int row = 5; row <= 10; ++row) {
    EXPECT_EQ(Cell(row, 9), "│") << row;
    EXPECT_EQ(Cell(row, 41), "│") << row;
  }
  EXPECT_EQ(Cell(4, 8), " ");
  EXPECT_EQ(Cell(4, 42), " ");
  // The title centred on row 5: 9 + 16 - 2.
  EXPECT_EQ(Span(screen(), 5, 23, 26), "News");
  // Items 1 to 4 on rows 7 to 10 from column 12; item 5 lies under the
  // bottom line.
  EXPECT_EQ(Span(screen(), 7, 10, 16), "  one  ");
  EXPECT_EQ(Span(screen(), 8, 12, 14), "two");
  EXPECT_EQ(Span(screen(), 10, 12, 15), "four");
  EXPECT_EQ(screen().RowText(11).find("five"), std::string::npos);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(host().menus.items[size_t(i)], "") << i;
}

TEST_F(MenusTest, ItemsAreUsedOnceAndLongItemsAreCut) {
  Items({"a very long item that does not fit"});
  t.Run("WINDOW 3,3,6,12,''");
  // Interior columns 3 to 12: two blanks and 8 characters of the item.
  EXPECT_EQ(Span(screen(), 5, 2, 13), "│  a very l│");
  console().screen.Feed("\x1b[2J");
  t.Run("WINDOW 3,3,6,12,''");
  EXPECT_EQ(Span(screen(), 5, 2, 13), "│          │");
}

TEST_F(MenusTest, WindowInTtyModeIsAPlainListThatKeepsTheItems) {
  Items({"one", "", "three"});
  host().output.terminal_mode = 1;
  EXPECT_EQ(t.Run("WINDOW 5,10,9,40,'^BNews'"), "News\r\none\r\n\r\nthree\r\n\r\n");
  EXPECT_EQ(host().menus.items[1], "one");
}

TEST_F(MenusTest, MenuDrawsTheCallerNameAndReadsTheAnswer) {
  Items({"Bulletins", "Messages"});
  console().Type("2x\r");
  t.Run("SET A MENU 5,10,9,40,'Main'");
  EXPECT_EQ(t.Variable("A"), "2x");
  EXPECT_EQ(Cell(4, 9), "╔");
  EXPECT_EQ(Cell(4, 41), "╗");
  EXPECT_EQ(Cell(10, 9), "╚");
  EXPECT_EQ(Cell(10, 41), "╝");
  EXPECT_EQ(Cell(6, 9), "║");
  EXPECT_EQ(Span(screen(), 4, 9, 15), "╔[ANN]═");
  EXPECT_EQ(Span(screen(), 7, 12, 20), "Bulletins");
  // " Select --> " over the last interior row, then the typed answer.
  EXPECT_EQ(Span(screen(), 9, 9, 25), "║  Select --> 2x ");
  EXPECT_EQ(host().menus.items[1], "");
}

TEST_F(MenusTest, MenuInTtyModeStillPositionsItsRows) {
  host().output.terminal_mode = 1;
  console().Type("\r");
  std::string out = t.Run("MENU 5,10,7,40,'Main'");
  EXPECT_NE(out.find("\x1b[4;9f"), std::string::npos);
  EXPECT_NE(out.find("\x1b[8;9f"), std::string::npos);
}

TEST_F(MenusTest, BoundsOfTheItemTable) {
  const struct {
    const char* statement;
    int error;
  } cases[] = {
      {"ITEM 15,'x'", 0},         {"ITEM 0,'x'", 0},         {"ITEM 16,'x'", 9},
      {"ITEM '-1','x'", 9},       {"ITEM 70000,'x'", 6},     {"WINDOW 1,1,16,10,''", 0},
      {"WINDOW 1,1,17,10,''", 9}, {"XMENU 1,1,17,10,''", 9}, {"MENU 1,1,17,10,''", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(t.RunError(c.statement), c.error) << c.statement;
  t.Run("ITEM '14.6','fourteen'");
  EXPECT_EQ(host().menus.items[15], "fourteen");
}

TEST_F(MenusTest, DegenerateBoxesDrawNothingHarmful) {
  Items({"one"});
  EXPECT_EQ(t.RunError("WINDOW 10,40,5,10,'title'"), 0);
  EXPECT_EQ(t.RunError("WINDOW 0,0,0,0,''"), 0);
  EXPECT_EQ(t.RunError("WINDOW 1,'-32768',2,32767,''"), 0);
}

struct BarCase {
  const char* name;
  std::vector<std::string> items;
  std::string keys;
  std::string result;  // empty: the keys ran out with the bar waiting
  int bar_row;         // the row the bar is on at the end
};

TEST_F(MenusTest, LightBarKeys) {
  const std::vector<std::string> three = {"Read", "Write", "Quit"};
  const std::string down = std::string(1, '\0') + char(80), up = std::string(1, '\0') + char(72);
  const BarCase cases[] = {
      {"enter at once", three, "\r", " 1", 7},
      {"down twice", three, "BB\r", " 3", 9},
      {"up from the first wraps", three, "A\r", " 3", 9},
      {"down from the last wraps", three, "BBB\r", " 1", 7},
      {"blank and plus move down, minus up", three, " +-\r", " 2", 8},
      {"a digit selects at once", three, "2", " 2", 8},
      {"a digit past the items returns to the first", three, "B9", "", 7},
      {"zero stays", three, "B0\r", " 2", 8},
      {"X exits", three, "BX", " 0", 8},
      {"x exits", three, "x", " 0", 7},
      {"the caller's cursor keys", three, "\x1b[B\x1b[B\x1b[A\r", " 2", 8},
      {"other keys are ignored", three, "bHqz\x1b\r", " 1", 7},
      {"local cursor keys", three, down + down + up + "\r", " 2", 8},
      {"a gap counts one item less", {"Read", "", "Quit"}, "BB3\r", " 1", 7},
      {"the gap shows as an empty bar", {"Read", "", "Quit"}, "B\r", " 2", 7},
  };
  for (const BarCase& c : cases) {
    test::TestHost fresh;
    Host& h = fresh.host();
    for (size_t i = 0; i < c.items.size(); ++i) h.menus.items[i + 1] = c.items[i];
    // A NUL and the byte after it form one local extended key.
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == '\0' && i + 1 < c.keys.size()) {
        fresh.console().TypeExtended(static_cast<unsigned char>(c.keys[++i]));
      } else {
        fresh.console().Type(std::string(1, c.keys[i]));
      }
    }
    bool finished = true;
    try {
      fresh.Run("SET R XMENU 5,10,9,40,'Pick'");
    } catch (const InputEnded&) {
      finished = false;
    }
    EXPECT_EQ(finished, !c.result.empty()) << c.name;
    EXPECT_EQ(fresh.Variable("R"), c.result) << c.name;
    EXPECT_EQ(fresh.console().screen.CursorRow(), c.bar_row) << c.name;
  }
}

TEST_F(MenusTest, LightBarScreenAndColours) {
  Items({"Read", "Write", "Quit"});
  console().Type("\r");
  t.Run("XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(host().session.entries[4], "^C^w^B");
  EXPECT_EQ(Span(screen(), 4, 9, 15), "╔[ANN]═");
  EXPECT_EQ(Cell(10, 41), "╝");
  EXPECT_EQ(Span(screen(), 5, 23, 26), "Pick");
  // The frame box stays whole: the items are padded before they learn
  // their own position.
  for (int row = 5; row <= 9; ++row) EXPECT_EQ(Cell(row, 41), "║") << row;
  EXPECT_EQ(Span(screen(), 7, 12, 15), "Read");
  EXPECT_EQ(Span(screen(), 8, 12, 16), "Write");
  // Items that are not the bar are in the menu colours: white bold on cyan.
  ShadowScreen::Cell write = screen().CellAt(8, 12);
  EXPECT_EQ(write.background, 6);
  EXPECT_TRUE(write.bold);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(host().menus.items[size_t(i)], "");

  host().session.entries[4] = "^R^y";
  Items({"Again"});
  console().Type("\r");
  t.Run("XMENU 5,10,9,40,''");
  EXPECT_EQ(host().session.entries[4], "^R^y");
}

TEST_F(MenusTest, FiftyUnrecognisedKeysAreForgivenTheFiftyFirstEndsTheCall) {
  Items({"Read", "Write"});
  console().Type(std::string(50, 'C') + "\r");
  t.Run("SET R XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(t.Variable("R"), " 1");
  Items({"Read", "Write"});
  console().Type(std::string(25, 'D') + std::string(26, '0'));
  EXPECT_EQ(t.RunError("XMENU 5,10,9,40,'Pick'"), 1);
}

TEST_F(MenusTest, LightBarInTtyMode) {
  host().output.terminal_mode = 1;
  const struct {
    std::string keys;
    std::string result;
  } cases[] = {
      {"2abc\r", "2abc"}, {"9\r0\r3\r", "3"}, {"x\r", "0"}, {"X\r", "0"}, {"\r", "0"},
  };
  for (const auto& c : cases) {
    Items({"Read", "", "Quit", "Help"});
    console().Type(c.keys);
    t.Run("SET R XMENU 5,10,9,40,'Pick'");
    EXPECT_EQ(t.Variable("R"), c.result) << c.keys;
  }
  Items({"Read", "Write"});
  console().Type("1\r");
  std::string out = t.Run("XMENU 5,10,8,20,'Pick'");
  EXPECT_EQ(out,
            "Pick (ANN)\r\n\r\n"
            "  Read" +
                std::string(7, ' ') + "\r\n" + "  Write" + std::string(6, ' ') + "\r\n" +
                std::string(13, ' ') + "\r\n" + "Select (1-2) --> 1\r\n");
  EXPECT_EQ(host().menus.items[1], "");
}

TEST_F(MenusTest, ACallerWhoDropsDuringTheLightBarEndsTheCall) {
  test::FakePort& port = GoOnline();
  port.ReceiveAt(t.clock().monotonic + 5, "B");
  Items({"Read", "Write"});
  port.carrier = true;
  t.host().input.session_check = [](Host& h) {
    static_cast<test::FakePort*>(h.line.port.get())->carrier = false;
  };
  // The key arrives, then nothing; the idle prompt drops the line and the
  // next key read ends the call.
  EXPECT_EQ(t.RunError("XMENU 5,10,9,40,'Pick'"), 1);
  EXPECT_NE(port.sent.find("\a"), std::string::npos);

  Items({"Read"});
  port.carrier = false;
  EXPECT_EQ(t.RunError("XMENU 5,10,9,40,'Pick'"), 1);
}

TEST_F(MenusTest, LightBarIdleTimersOnLine) {
  test::FakePort& port = GoOnline();
  double start = t.clock().monotonic;
  host().input.olm_polling = true;
  host().input.deliver_messages = [](Host& h) {
    // Shows messages once, 10 seconds in.
    return Bump(h, "POLLS") == 1;
  };
  host().input.session_check = [](Host& h) { Bump(h, "CHECKS"); };
  port.ReceiveAt(start + 315, "B\r");
  Items({"Read", "Write"});
  t.Run("SET R XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(t.Variable("R"), " 2");
  EXPECT_EQ(int(NumericValue(t.Variable("CHECKS"))), 1);
  EXPECT_GT(int(NumericValue(t.Variable("POLLS"))), 10);
  // The delivery at 10 s restarted the timers: bells at 60, 110, ... 260,
  // then a bell with the inactivity prompt at 310.
  size_t bells = 0;
  for (char c : port.sent) bells += c == '\a';
  EXPECT_EQ(bells, 6u);
  // The bar was drawn three times before the keys: at the start, after the
  // delivery and after the prompt.
  size_t bars = 0;
  for (size_t at = port.sent.find("\x1b[7m"); at != std::string::npos;
       at = port.sent.find("\x1b[7m", at + 1))
    ++bars;
  EXPECT_EQ(bars, 4u);  // and once more after B
}

TEST_F(MenusTest, NoIdleTimersOnADirectConnection) {
  test::FakePort& port = GoOnline();
  host().session_state.direct_rate = "19200";
  host().input.session_check = [](Host& h) { Bump(h, "CHECKS"); };
  port.ReceiveAt(t.clock().monotonic + 700, "\r");
  Items({"Read"});
  t.Run("XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(t.Variable("CHECKS"), "");
  EXPECT_EQ(port.sent.find('\a'), std::string::npos);
}

TEST_F(MenusTest, GoPromptFromTheLightBarRunsTheTarget) {
  AssignVariable(host(), "$$NEWS$$", "SET HIT 'news'");
  Items({"Read", "Write"});
  console().Type("BGnews\r");
  t.Run("SET R XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(t.Variable("HIT"), "news");
  EXPECT_EQ(t.Variable("R"), " 2");  // the light bar ends at once
  EXPECT_FALSE(host().input.go_prompt);
  EXPECT_FALSE(host().session_state.transfer);
  // The GO box: a one-row window on row 20, typed on from column 34.
  EXPECT_EQ(Cell(19, 29), "╒");
  EXPECT_EQ(Cell(21, 51), "╛");
  EXPECT_EQ(Span(screen(), 20, 29, 51), "│ GO:news___________  │");
}

TEST_F(MenusTest, GoPromptWithoutATargetGoesBackToTheBar) {
  Items({"Read", "Write"});
  double start = t.clock().monotonic;
  console().Type(
      "\x07"
      "nothing\r"
      "G\rB\r");
  std::string out = t.Run("SET R XMENU 5,10,9,40,'Pick'");
  EXPECT_EQ(t.Variable("R"), " 2");
  EXPECT_NE(out.find("\a\a\a"), std::string::npos);
  EXPECT_GE(t.clock().monotonic - start, 2.0);
  EXPECT_NE(out.find("PROGRAM NOT FOUND!"), std::string::npos);
  // The wider box of the message, then the GO box that the empty answer
  // left as it was drawn.
  EXPECT_EQ(Cell(19, 19), "╒");
  EXPECT_EQ(Cell(20, 19), "│");
  EXPECT_EQ(Cell(21, 61), "╛");
  EXPECT_EQ(Span(screen(), 20, 29, 51), "│ GO:_______________  │");
}

TEST_F(MenusTest, GoPromptInTtyMode) {
  host().output.terminal_mode = 1;
  AssignVariable(host(), "$$NEWS$$", "SET HIT 'news'");
  console().Type("@TIME()<HIT>\r");
  host().input.go_prompt = true;
  console().TakeOutput();
  GoPrompt(host());
  std::string out = console().TakeOutput();
  EXPECT_FALSE(host().input.go_prompt);
  // The typed name comes back as typed, not expanded.
  EXPECT_EQ(out,
            "\r\nEnter program name to GO:@TIME()<HIT>\r\n"
            "\r\n@TIME()<HIT> PROGRAM NOT FOUND!\r\n\a\a\a");

  console().Type("\r");
  host().input.go_prompt = true;
  GoPrompt(host());
  EXPECT_FALSE(host().input.go_prompt);

  console().Type("news\r");
  GoPrompt(host());
  EXPECT_TRUE(host().input.go_prompt);
  EXPECT_EQ(t.Variable("HIT"), "news");
}

TEST_F(MenusTest, CtrlGInTheLineInput) {
  AssignVariable(host(), "$$NEWS$$", "SET HIT 'news'");
  // A name that runs a target ends the line at once and moves the program.
  console().Type("ab\x07news\rcd\r");
  EXPECT_EQ(ReadLine(host()), "ab");
  EXPECT_EQ(t.Variable("HIT"), "news");
  EXPECT_TRUE(host().session_state.transfer);
  EXPECT_FALSE(host().input.go_prompt);
  host().session_state.transfer = false;
  EXPECT_EQ(ReadLine(host()), "cd");

  // An empty name and an unknown one let the line go on.
  console().Type("ab\x07\rc\x07zz\rd\r");
  EXPECT_EQ(ReadLine(host()), "abcd");
  EXPECT_FALSE(host().session_state.transfer);
}

TEST_F(MenusTest, CtrlGInsideTheGoPromptDoesNotOpenAnother) {
  AssignVariable(host(), "$$NEWS$$", "SET HIT 'news'");
  console().Type(std::string(2000, '\x07') + "news\r");
  EXPECT_EQ(ReadLine(host()), "");
  EXPECT_EQ(t.Variable("HIT"), "news");
  EXPECT_FALSE(host().menus.go_prompt_open);
}

TEST_F(MenusTest, GoNames) {
  AssignVariable(host(), "$$MAIN$$", "SET HIT 'main'");
  EXPECT_EQ(GoNameStatement(host(), "main"), "SET HIT 'main'");
  EXPECT_EQ(GoNameStatement(host(), "nowhere"), "");
  // A typed name with "." is no GO name, not a record-map field error.
  EXPECT_EQ(GoNameStatement(host(), "a.b"), "");
  console().Type(
      "x\x07"
      "a.b\ry\r");
  EXPECT_EQ(ReadLine(host()), "xy");
  t.Run("GO MAIN");
  EXPECT_EQ(t.Variable("HIT"), "main");
  EXPECT_EQ(t.RunError("GO NOWHERE"), 0);  // silently nothing
  // Scripts define GO names with the ordinary statements.
  t.Run("SET $$HELP$$ 'INCR HITS'");
  t.Run("GO help");
  EXPECT_EQ(t.Variable("HITS"), " 1");
}

// In a running program a GO target moves the program: the light bar and
// the line input end, and the run loop goes on where the target jumped.
TEST_F(MenusTest, GoTargetsMoveARunningProgram) {
  auto e = t.RunProgram(
      {"SET $$FIN$$ 'GOTO FINISH'", "ITEM 1 'Read'", "ITEM 2 'Write'", "XMENU 5,10,9,40,'Pick'",
       "PRINT 'after menu'", "INPUT X", "PRINT 'after input'", "FINISH PRINT 'finished'"},
      "GFIN\r");
  EXPECT_NE(e.output.find("finished"), std::string::npos) << e.output;
  EXPECT_EQ(e.output.find("after menu"), std::string::npos);

  test::TestHost second;
  second.host().input.deliver_messages = nullptr;
  auto f = second.RunProgram(
      {"SET $$FIN$$ 'GOTO FINISH'", "INPUT X", "PRINT 'after input'", "FINISH PRINT 'finished'"},
      "ab\x07"
      "FIN\r");
  EXPECT_NE(f.output.find("finished"), std::string::npos) << f.output;
  EXPECT_EQ(f.output.find("after input"), std::string::npos);
}

}  // namespace
}  // namespace vortan
