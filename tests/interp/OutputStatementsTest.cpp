// Output and input statements: what each statement sends, TYPE and
// DISPLAY listings with paging and "$" lines, ECHO, ROW and COL on the
// shadow screen, INPUT, FIELD, and files of hostile content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenFields.h"

using namespace std::string_literals;

namespace vortan {
namespace {

struct OutputCase {
  std::vector<std::string> statements;  // all run; the last one's output is checked
  std::string output;
};

TEST(OutputStatementsTest, StatementsSendTheirText) {
  const OutputCase cases[] = {
      {{"PRINT"}, "\r\n"},
      {{"PROMPT"}, ""},
      {{"PRINT 'A' 'B'"}, "AB\r\n"},
      {{"PRINT 'A' TAB 'B'"}, "A\tB\r\n"},
      {{"PROMPT 'A' CR 'B'"}, "A\r\nB"},
      {{"CLS"}, "\x1b[2J\x1b[;f"},
      {{"TTY", "CLS"}, "\x1b+"},
      {{"COLOR 7 0"}, "\x1b[37;40m"},
      {{"COLOR '3.5' '1.5'"}, "\x1b[34;42m"},  // whole numbers, halves to even
      {{"TTY", "COLOR 7 0"}, ""},
      {{"TTY", "ANSI", "COLOR 1 4"}, "\x1b[31;44m"},
      {{"LOCATE 5 10"}, "\x1b[5;10f"},
      {{"TTY", "LOCATE 5 10"}, "\r\n"},
      {{"ECHO 0", "PRINT 'X'"}, ""},
      {{"ECHO 1", "PRINT 'X'"}, ""},
      {{"ECHO 0", "ECHO '-1'", "PRINT 'X'"}, "X\r\n"},
      {{"RAW"}, ""},
      {{"EFFECT 'PHASERS'"}, ""},
  };
  for (const OutputCase& c : cases) {
    test::TestHost t;
    for (size_t i = 0; i + 1 < c.statements.size(); ++i)
      EXPECT_EQ(t.RunError(c.statements[i]), 0) << c.statements[i];
    EXPECT_EQ(t.Run(c.statements.back()), c.output) << c.statements.back();
  }
}

TEST(OutputStatementsTest, EchoOffSilencesTheCallerToo) {
  test::TestHost t;
  auto port = std::make_unique<test::FakePort>();
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  t.Run("ECHO 0");
  t.Run("PRINT 'X'");
  EXPECT_EQ(raw->sent, "");
  t.Run("ECHO '-1'");
  t.Run("PRINT 'X'");
  EXPECT_EQ(raw->sent, "X\r\n");
}

TEST(OutputStatementsTest, RowAndColReportTheShadowScreenCursor) {
  test::TestHost t;
  t.Run("LOCATE 7 12");
  EXPECT_EQ(t.console().screen.CursorRow(), 7);
  t.Run("SET R ROW");
  t.Run("SET C COL");
  EXPECT_EQ(t.Variable("R"), " 7");
  EXPECT_EQ(t.Variable("C"), " 12");
  t.Run("PROMPT 'abc'");
  t.Run("SET C COL");
  EXPECT_EQ(t.Variable("C"), " 15");
}

TEST(OutputStatementsTest, SettingsStatements) {
  test::TestHost t;
  t.Run("SETPRMPT '>>'");
  EXPECT_EQ(t.host().config.system_prompt, ">>");
  t.Run("MORE 23");
  EXPECT_EQ(t.host().input.page_length, 23);
  t.Run("TTY");
  EXPECT_EQ(t.host().output.terminal_mode, 1);
  t.Run("ANSI");
  EXPECT_EQ(t.host().output.terminal_mode, 0);
  t.Run("ENDTYPE");
  EXPECT_TRUE(t.host().input.type_stopped);
}

TEST(OutputStatementsTest, DelayWaitsOnTheClockAndKeepsTypedKeys) {
  test::TestHost t;
  t.console().Type("k");
  double start = t.clock().monotonic;
  t.Run("DELAY 3");
  EXPECT_GE(t.clock().monotonic - start, 3);
  EXPECT_LT(t.clock().monotonic - start, 3.1);
  t.Run("SET K INKEY");
  EXPECT_EQ(t.Variable("K"), "k");
}

TEST(OutputStatementsTest, InputShowsThePromptAndStoresTheLine) {
  test::TestHost t;
  t.console().Type("Bob ^B@X\r");
  EXPECT_EQ(t.Run("INPUT 'Your name? ' NAME"), "Your name? Bob ^B@X\r\n");
  EXPECT_EQ(t.Variable("NAME"), "Bob ^B@X");
  t.console().Type("x\r");
  EXPECT_EQ(t.Run("INPUT 'a' 'b' V"), "abx\r\n");
  EXPECT_EQ(t.Variable("V"), "x");
  // A prompt joined with "&" is one argument.
  t.console().Type("y\r");
  EXPECT_EQ(t.Run("INPUT 'a' & 'b' V"), "aby\r\n");
  EXPECT_EQ(t.Variable("V"), "y");
  t.console().Type("x\r");
  t.Run("INPUT V");
  // The variable's argument stays: a PRINT to its left shows the old value.
  t.console().Type("new\r");
  EXPECT_EQ(t.Run("PRINT INPUT V"), "new\r\nx\r\n");
  EXPECT_EQ(t.Variable("V"), "new");
}

// Keys typed for INPUT FIELDS: "\r" Enter, "<" Shift-Tab, ">" Down,
// "!" F10; anything else as it is.
void TypeFormKeys(test::FakeConsole& console, const std::string& keys) {
  for (char c : keys) {
    if (c == '<') {
      console.TypeExtended(15);
    } else if (c == '>') {
      console.TypeExtended(80);
    } else if (c == '!') {
      console.TypeExtended(68);
    } else {
      console.Type(std::string(1, c));
    }
  }
}

TEST(OutputStatementsTest, InputFieldsEditsTheFormOfVariables) {
  struct Case {
    const char* name;
    std::string keys;
    std::string who, age, result;
  } cases[] = {
      {"enter through both saves", "Bob\r7\r", "Bob", " 7", "-1"},
      {"escape keeps what earlier fields took", "Bob\r9\x1b", "Bob", " 42", "0"},
      {"F10 saves at once", "Zed!", "Zed", " 42", "-1"},
      {"back from the second field", "\r<Q>\r", "Q", " 42", "-1"},
      {"shift-tab on the first field stays there", "<<X\r\r", "X", " 42", "-1"},
      {"numeric field takes no letters", "\rabc5\r", "ann", " 5", "-1"},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    t.Run("SET WHO 'ann' : SET AGE ' 42'");
    t.Run("FIELD 1 'WHO' 'C' 10 3 5 0 0");
    t.Run("FIELD 2 'AGE' 'N' 3 4 5 1 2");
    t.Run("FIELD 3 'X' 'C' 0 1 1 0 0");
    TypeFormKeys(t.console(), c.keys);
    t.Run("SET R INPUT FIELDS");
    EXPECT_EQ(t.Variable("WHO"), c.who) << c.name;
    EXPECT_EQ(t.Variable("AGE"), c.age) << c.name;
    EXPECT_EQ(t.Variable("R"), c.result) << c.name;
    EXPECT_TRUE(t.console().keys.empty()) << c.name;
  }
}

TEST(OutputStatementsTest, InputFieldsDrawsLabelsAndValues) {
  test::TestHost t;
  t.Run("SET WHO 'ann' : SET AGE ' 42'");
  t.Run("FIELD 1 'WHO' 'C' 10 3 5 0 0");
  t.Run("FIELD 2 'AGE' 'N' 3 4 5 1 2");
  t.console().TypeExtended(68);
  t.Run("INPUT FIELDS");
  const ShadowScreen& screen = t.console().screen;
  EXPECT_EQ(screen.RowText(3), "    WHO:ann");
  EXPECT_EQ(screen.RowText(4), "    AGE:42");  // a number without its leading blank
  ShadowScreen::Cell label = screen.CellAt(3, 5);
  EXPECT_EQ(label.foreground, 3);
  EXPECT_EQ(label.background, 4);
  ShadowScreen::Cell area = screen.CellAt(3, 18);  // the last column of WHO's area
  EXPECT_EQ(area.background, 7);                   // both colours 0: background 7
  EXPECT_EQ(screen.CellAt(4, 11).foreground, 1);
  EXPECT_EQ(screen.CellAt(4, 11).background, 2);
  EXPECT_EQ(t.console().TextAttribute(), 3 + 16 * 4);
}

TEST(OutputStatementsTest, InputFieldsWithAnEmptyFormPushesNothing) {
  test::TestHost t;
  t.Run("FIELD");
  // The word stays on the list: PRINT shows the value of FIELDS, empty.
  EXPECT_EQ(t.Run("PRINT INPUT 'x' FIELDS"), "x\x1b[33;44m\r\n");
}

TEST(OutputStatementsTest, InkeyAndCwait) {
  test::TestHost t;
  t.Run("SET K INKEY");
  EXPECT_EQ(t.Variable("K"), "");
  t.console().Type("zq");
  t.Run("SET K INKEY");
  EXPECT_EQ(t.Variable("K"), "z");
  t.Run("SET K CWAIT");
  EXPECT_EQ(t.Variable("K"), "q");
  t.console().TypeAt(t.clock().monotonic + 1000, "w");  // no time limit
  t.Run("SET K CWAIT");
  EXPECT_EQ(t.Variable("K"), "w");
  EXPECT_THROW(t.Run("SET K CWAIT"), InputEnded);
  t.console().Type("\x03");
  EXPECT_EQ(t.RunError("SET K CWAIT"), 1);
}

TEST(OutputStatementsTest, FieldFillsTheScreenFieldTable) {
  test::TestHost t;
  EXPECT_EQ(t.RunError("FIELD 1 'DB.NAME' 'Nx' 10 5 6 0 0"), 0);
  const ScreenField& f = t.host().screen_fields.entries[1];
  EXPECT_EQ(f.name, "DB.NAME" + std::string(13, ' '));
  EXPECT_EQ(f.type, 'N');
  EXPECT_EQ(f.width, 10);
  EXPECT_EQ(f.row, 5);
  EXPECT_EQ(f.column, 6);
  EXPECT_EQ(f.background, 7);  // both colours 0
  EXPECT_EQ(FieldLabel(f), "NAME:");
  t.Run("FIELD 2 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' '' 255 1 1 3 0");
  EXPECT_EQ(t.host().screen_fields.entries[2].name, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(t.host().screen_fields.entries[2].type, ' ');
  EXPECT_EQ(t.host().screen_fields.entries[2].background, 0);
  EXPECT_EQ(t.RunError("FIELD 257 'A' 'C' 1 1 1 1 1"), 9);
  EXPECT_EQ(t.RunError("FIELD '-1' 'A' 'C' 1 1 1 1 1"), 9);
  EXPECT_EQ(t.RunError("FIELD 256 'A' 'C' 256 1 1 1 1"), 6);
  EXPECT_EQ(t.RunError("FIELD 256 'A' 'C' '-1' 1 1 1 1"), 6);
  t.Run("FIELD");
  EXPECT_EQ(t.host().screen_fields.entries[1].width, 0);
}

class ListingTest : public ::testing::Test {
 protected:
  std::string Lines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += "L" + std::to_string(i) + "\r\n";
    return s;
  }
  test::TestHost t;
};

TEST_F(ListingTest, TypePausesEveryPageAndRunsDollarLines) {
  t.dir().Write("HELP.TYP", "L1\r\nL2\r\n   $PRINT 'hi'\r\nL3\r\nL4\r\nL5\r\n");
  t.Run("MORE 2");
  t.console().Type("ab");
  const std::string more = "- more -" + std::string(8, '\b');
  EXPECT_EQ(t.Run("TYPE 'HELP'"), Lines(1, 2) + more + "hi\r\n" + Lines(3, 4) + more + "L5\r\n");
  EXPECT_TRUE(t.console().keys.empty());
}

TEST_F(ListingTest, EndTypeFromADollarLineStops) {
  t.dir().Write("STOP.TYP", "L1\n$ENDTYPE\nL2\n");
  EXPECT_EQ(t.Run("TYPE 'stop'"), "L1\r\n");
  t.dir().Write("COND.TYP", "L1\n$COLOR 3 0\nL2");
  EXPECT_EQ(t.Run("TYPE 'COND.TYP'"), "L1\r\n\x1b[33;40mL2\r\n");
}

TEST_F(ListingTest, TypeStopsOnceTheCallerIsGone) {
  auto port = std::make_unique<test::FakePort>();
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.dir().Write("LONG.TYP", "L1\r\n$OPEN 'O' F 'AFTER.TXT'\r\n$CLOSE F\r\nL2\r\n");
  raw->carrier = false;
  EXPECT_EQ(t.RunError("TYPE 'LONG'"), 1);
  EXPECT_FALSE(t.dir().Exists("AFTER.TXT"));
  EXPECT_EQ(raw->sent.find("L2"), std::string::npos);
}

// A look at a real line is a system call: a long listing takes a few,
// one before each statement line, and still stops at the line after the
// one whose sending found the caller gone.
TEST_F(ListingTest, TypeLooksAtTheLineNowAndThen) {
  auto port = std::make_unique<test::FakePort>();
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::string(60, 'x') + "\r\n";
  t.dir().Write("LONG.TYP", text + "$PRINT 'a'\r\n$PRINT 'b'\r\nL1\r\n");
  t.Run("TYPE 'LONG'");
  EXPECT_EQ(raw->sent, text + "a\r\nb\r\nL1\r\n");
  EXPECT_GE(raw->carrier_looks, 3);
  EXPECT_LE(raw->carrier_looks, 40);

  t.dir().Write("SHORT.TYP", Lines(1, 9));
  raw->sent.clear();
  raw->lose_carrier_after_writes = 5;  // with "L3"
  EXPECT_EQ(t.RunError("TYPE 'SHORT'"), 1);
  EXPECT_EQ(raw->sent, Lines(1, 3));
}

TEST_F(ListingTest, MissingFilesSayNotFound) {
  EXPECT_EQ(t.Run("TYPE 'HELP'"), "\r\n\aHELP.TYP not found.\r\n");
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"), "\r\n\aNEWS.TXT not found.\r\n");
  EXPECT_EQ(t.Run("DISPLAY 'A.B'"), "\r\n\aA.B not found.\r\n");
  // The name is shown as given, never expanded.
  EXPECT_EQ(t.Run("TYPE '^B@CHR(65)'"), "\r\n\a^B@CHR(65).TYP not found.\r\n");
}

TEST_F(ListingTest, DisplayPagePromptAnswers) {
  t.dir().Write("NEWS.TXT", Lines(1, 7));
  t.Run("MORE 2");
  const std::string prompt = "[S]top, [N]on-stop, or [ENTER] for more...";
  const std::string erase = std::string(42, '\b') + std::string(42, ' ') + std::string(42, '\b');
  ASSERT_EQ(prompt.size(), 42u);
  // Each listed line polls one key, so the answers follow two fillers.
  t.console().Type("..\r..s\r");
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"),
            Lines(1, 2) + prompt + "\r\n" + erase + Lines(3, 4) + prompt + "s\r\n");
  t.console().Type("..n\r");
  EXPECT_EQ(t.Run("DISPLAY NEWS"), "\r\n\a.TXT not found.\r\n");  // NEWS is a variable
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"), Lines(1, 2) + prompt + "n\r\n" + erase + Lines(3, 7));
  EXPECT_EQ(t.host().input.page_length, 0);
  t.dir().Write("HELP.TYP", Lines(1, 5));
  EXPECT_EQ(t.Run("TYPE 'HELP'"), Lines(1, 5));  // no pauses from now on
}

// DISPLAY looks for a key after every line, from the caller too; a look
// that finds none leaves the carrier alone (asking a real line is a
// system call), and a caller known gone still ends the call there.
TEST_F(ListingTest, DisplayLooksForTheCallersKeysCheaply) {
  auto port = std::make_unique<test::FakePort>();
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.dir().Write("NEWS.TXT", Lines(1, 500));
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"), Lines(1, 500));
  EXPECT_LE(raw->carrier_looks, 5);

  raw->received = ".\x1b";
  raw->sent.clear();
  t.Run("DISPLAY 'NEWS'");
  EXPECT_EQ(raw->sent, Lines(1, 2));

  raw->sent.clear();
  raw->lose_carrier_after_writes = 5;  // with "L3"
  EXPECT_EQ(t.RunError("DISPLAY 'NEWS'"), 1);
  EXPECT_EQ(raw->sent, Lines(1, 3));
}

// A line whose loss only a look at its carrier tells still ends the
// listing: at the first line, and within a few kilobytes later on.
TEST_F(ListingTest, DisplayLooksAtTheCarrierNowAndThen) {
  auto port = std::make_unique<test::FakePort>();
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  raw->loss_shown_only_when_asked = true;
  t.dir().Write("NEWS.TXT", Lines(1, 5000));

  raw->carrier = false;
  EXPECT_EQ(t.RunError("DISPLAY 'NEWS'"), 1);
  EXPECT_EQ(raw->sent, Lines(1, 1));

  raw->carrier = true;
  raw->sent.clear();
  raw->lose_carrier_after_writes = 2000;  // with line 1000
  EXPECT_EQ(t.RunError("DISPLAY 'NEWS'"), 1);
  EXPECT_GT(raw->sent.size(), Lines(1, 1000).size());
  EXPECT_LT(raw->sent.size(), Lines(1, 1000).size() + 9000);
}

TEST_F(ListingTest, DisplayStopsOnEscape) {
  t.dir().Write("NEWS.TXT", Lines(1, 5));
  t.console().Type(".\x1b");
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"), Lines(1, 2));
}

TEST_F(ListingTest, DisplayStopsWhenAGoTargetRan) {
  t.dir().Write("NEWS.TXT", Lines(1, 5));
  t.Run("MORE 2");
  t.host().input.go_prompt_hook = [](Host&) {};  // a target ran: the flag stays
  t.console().Type("..\x07");
  std::string out = t.Run("DISPLAY 'NEWS'");
  EXPECT_EQ(out, Lines(1, 2) + "[S]top, [N]on-stop, or [ENTER] for more...");
  EXPECT_TRUE(t.host().session_state.transfer);
}

TEST_F(ListingTest, DisplayShowsDollarLinesAsText) {
  t.dir().Write("NEWS.TXT", "$PRINT 'x'\n^Bbold\n");
  EXPECT_EQ(t.Run("DISPLAY 'NEWS'"), "$PRINT 'x'\r\n\x1b[1mbold\r\n");
}

TEST_F(ListingTest, HostileFiles) {
  // Every byte; Ctrl-Z ends the text.
  std::string bytes;
  for (int c = 0; c < 256; ++c)
    if (c != 0x1a) bytes.push_back(char(c));
  t.dir().Write("ALL.TXT", bytes + "\x1a" + "after");
  t.dir().Write("ALL.TYP", bytes);
  std::string shown = t.Run("DISPLAY 'ALL'");
  EXPECT_EQ(shown.find("after"), std::string::npos);
  EXPECT_EQ(t.RunError("TYPE 'ALL'"), 0);

  // One long line, and a million short ones, shown with echo off.
  t.dir().Write("LONG.TYP", std::string(2000000, 'x'));
  std::string million;
  million.reserve(2000020);
  for (int i = 0; i < 1000000; ++i) million += "x\n";
  t.dir().Write("MILLION.TYP", million + "$ECHO '-1'\nlast\n");
  t.Run("ECHO 0");
  EXPECT_EQ(t.Run("TYPE 'LONG'"), "");
  EXPECT_EQ(t.Run("TYPE 'MILLION'"), "last\r\n");
}

}  // namespace
}  // namespace vortan
