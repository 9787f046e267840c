// At-functions, in the order of the table, with the Part's edge cases.
#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "support/Fakes.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/AtFunctions.h"

using namespace std::string_literals;

namespace vortan {
namespace {

// Gives each test a fresh host with known session, database, clock and files, so the tables can
// expect exact text. Cases of one table share that host and run in order, so a case that changes
// state affects those after it. Expand checks the text produced and ExpandError the error code
// raised.
class AtFunctionsTest : public ::testing::Test {
 protected:
  AtFunctionsTest() {
    Host& h = t.host();
    // HOSTNODE is the one name this environment knows; others yield empty text, which is what
    // @ENVIRON(NOTSET) expects.
    h.env = [](const std::string& name) { return name == "HOSTNODE" ? "7"s : ""s; };
    h.session_state.port_open_string = "COM1:2400,N,8,1,ME,FE,DT";
    h.session_state.port_number = 2;
    h.session_state.current_speed = "2400";
    h.session_state.privilege_level = 3;
    h.session_state.deadline = t.clock().seconds_of_day + 330;
    h.database.found = true;
    h.database.record_count = 12;
    h.database.record_number = 3;
    h.session.entries[1] = "BOB";
    // 45296 seconds after midnight, shown by @TIME() as 12:34:56.
    t.clock().seconds_of_day = 12 * 3600 + 34 * 60 + 56;
    // Counted from the clock as just set, so it has to come after that line. The 330 seconds are
    // 5.5 minutes, and @TIMEOUT() shows the whole minutes, 5.
    h.session_state.deadline = t.clock().seconds_of_day + 330;
    // The order of the lines matters to @LOOKUP, which returns the first match: an empty key gives
    // JONES. Case is ignored, so "smi" finds SMITH and "SMA" finds small.
    t.dir().Write("PHONES.TXT", "JONES 555-1234\r\nSMITH 555-9876\r\nsmall 1\r\n");
    t.dir().Write("EMPTY.TXT", "");
    t.dir().Write("G.TXT", "line one\r\nline two");
    // One byte more than the largest signed 16-bit number, 32767; @GETFILE must refuse it with
    // error 6.
    t.dir().Write("BIG.TXT", std::string(32768, 'x'));
  }

  // Takes the text by value because the expansion rewrites it in place. A RunError is not caught
  // here, so an unexpected one fails the calling test.
  std::string Expand(std::string text) {
    ExpandAtFunctions(t.host(), text);
    return text;
  }

  // Returns the code of the RunError raised, or 0 when the expansion succeeds; no case expects 0,
  // so a missing error shows up as a mismatch.
  int ExpandError(std::string text) {
    try {
      ExpandAtFunctions(t.host(), text);
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }

  test::TestHost t;
};

// Some results need their rule: @AND works on bits, so 1 and 2 give 0 while 3 and 2 share a bit
// and give 1. @NOT gives 1 for -1 as well as for 0. A failed @LOOKUP returns its own arguments
// with a question mark. @CRC returns two raw bytes, high byte first. @RND(2) can be expected
// exactly because its only value is 1.
TEST_F(AtFunctionsTest, TableInOrder) {
  struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"@OR(0,0)", "0"},
      {"@OR(1,0)", "1"},
      {"@OR(0.4,0.5)", "0"},  // both round to 0
      {"@AND(1,2)", "0"},
      {"@AND(3,2)", "1"},
      {"@NOT(0)", "1"},
      {"@NOT(-1)", "1"},
      {"@NOT(2)", "0"},
      {"@LOOKUP(PHONES.TXT,smi)", "SMITH 555-9876"},
      {"@LOOKUP(phones.txt,SMA)", "small 1"},
      {"@LOOKUP(PHONES.TXT,)", "JONES 555-1234"},  // the empty key matches the first line
      {"@LOOKUP(PHONES.TXT,SMITH)", "SMITH 555-9876"},
      {"@LOOKUP(PHONES.TXT,BROWN)", "PHONES.TXT,BROWN?"},
      {"@USING(###.##,3.14159)", "  3.14"},
      {"@USING($$#.##,-1.5)", "-$1.50"},
      {"@FIX(AB,4)", "AB  "},
      {"@FIX(ABCDEF,3)", "ABC"},
      {"@FIX(A,0)", ""},
      {"@FOUND()", "1"},
      {"@PARM()", "COM1:2400,N,8,1,ME,FE,DT"},
      {"@PORT()", "2"},
      {"@CRC(123456789)", "\x31\xC3"},
      {"@CRC()", "\0\0"s},
      {"@EXIST(*.TXT)", "1"},
      {"@EXIST(phones.txt)", "1"},
      {"@EXIST(*.DOC)", "0"},
      {"@EXIST(NOSUCH\\*.*)", "0"},
      {"@INKEY()", ""},
      {"@LEN(ABC)", "3"},
      {"@LEN()", "0"},
      {"@MID(ABCDEF,3)", "CDEF"},
      {"@MID(ABCDEF,9)", ""},
      {"@UPPER(abc, d)", "ABC, D"},
      {"@UCASE(\x84)", "\x8E"},
      {"@LOWER(ABC, D)", "abc, d"},
      {"@LCASE(\x99)", "\x94"},
      {"@INSTR(abc,b)", "2"},
      {"@INSTR(abc, b)", "0"},  // the blank belongs to the searched text
      {"@INSTR(abc,z)", "0"},
      {"@SUBSTR(abc,b)", "2"},
      {"@INSTR(abc,b,c)", "0"},  // "b,c" is searched
      {"@LEFT(abc, 2)", "ab"},   // the blank is skipped by the number reader
      {"@LEFT(abc,5)", "abc"},
      {"@LEFT(abc,2.5)", "ab"},  // halves to even
      {"@LEFT(abc,1.5)", "ab"},
      {"@RIGHT(abc,2)", "bc"},
      {"@RIGHT(abc,9)", "abc"},
      {"@CHR(65)", "A"},
      {"@CHR(0)", "\0"s},
      {"@ASC(A)", " 65"},
      {"@ASC(  B)", " 66"},
      {"@ASC()", " 0"},
      {"@ASC(   )", " 0"},
      {"@ENVIRON(HOSTNODE)", "7"},
      {"@ENVIRON(NOTSET)", ""},
      {"@DUP(@CHR(8),10)", std::string(10, '\b')},
      {"@DUP(-,20)", std::string(20, '-')},
      {"@DUP(5)", "55555"},
      {"@DUP(x,0)", ""},
      {"@DUP()", ""},
      {"@RTRIM(  a b  )", "  a b"},
      {"@LTRIM(  a b  )", "a b  "},
      {"@CALC(2-5)", "-3"},
      {"@CALC(1/2)", ".5"},
      {"@CALC(1+2*3)", "7"},
      {"@GETFILE(G.TXT)", "line one\r\nline two"},
      {"@GETFILE(EMPTY.TXT)", ""},
      {"@VAL(007)", "7"},
      {"@VAL(-2.5)", "-2.5"},
      {"@VAL(ABC)", "0"},
      {"@COUNT()", "12"},
      {"@RECNUM()", "3"},
      {"@RECNO()", "3"},
      {"@LOCATE(5,10)", "\x1b[5;10f"},
      {"@LOCATE( 5 , x)", "\x1b[ 5 ; xf"},  // copied as written
      {"@SGR(1;31)", "\x1b[1;31m"},
      {"@CLS()", "\x1b[2J\x1b[;f"},
      {"@TIMEOUT()", "5"},
      {"@GLOBAL(1)", "BOB"},
      {"@GLOBAL(2)", ""},
      {"@CUU(2)", "\x1b[2A"},
      {"@CUD(3)", "\x1b[3B"},
      {"@CUF(4)", "\x1b[4C"},
      {"@CUB(5)", "\x1b[5D"},
      {"@SCP()", "\x1b[s"},
      {"@RCP()", "\x1b[u"},
      {"@EOL()", "\x1b[0K"},
      {"@TIME()", "12:34:56"},
      {"@DATE()", "12-22-2026"},
      {"@GOD()", "3"},
      {"@RND(1)", "1"},
      {"@RND(2)", "1"},
      {"@RANDOM(1)", "1"},
      {"@BAUD()", "2400"},
      {"@DOS()", "C:\\"},
  };
  for (auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

// Expansion runs from the last "@" to the first, so inner calls are done before outer ones:
// @DUP(a,5) becomes aaaaa and @LEN then gives 5. An "@" with no parenthesis after it becomes a
// blank; an unknown name vanishes with its argument. Produced text can still serve an earlier "@":
// in the @CHR(40) case the new parenthesis stands in the text, yet the "@" made by @CHR(64) is not
// taken as a call.
TEST_F(AtFunctionsTest, ExpansionRules) {
  struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"a@b", "a b"},
      {"a@b@c", "a b c"},
      {"@", " "},
      {"@XYZ(1)", ""},
      {"@(1)", ""},
      {"mail @ home (evenings) later", "mail  later"},
      {"@ CHR(65)", ""},  // the name is " CHR"
      {"@chr(65)", "A"},
      {"@Chr(65)x@cHr(66)", "AxB"},
      {"@CHR(64)CHR(65)", "@CHR(65)"},  // an "@" from a result stays
      {"@CHR(94)B", "^B"},
      {"x@CHR(64)@CHR(40)1)", "x@(1)"},
      {"@LEN(@DUP(a,5))", "5"},
      {"@UPPER(@LOWER(ABC)d)", "ABCD"},
      {"pre @CHR(65) post", "pre A post"},
      {"@@CHR(64)", " @"},
      {"@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)", "\r\nOK\r\n"},
      {"@CHR(13)@CHR(10)@DOS()>", "\r\nC:\\>"},
      {"@TOOLONGNAME(1)", ""},
  };
  for (auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

TEST_F(AtFunctionsTest, TtyMode) {
  // In this mode the cursor and clearing functions shrink to a line end and @SGR to nothing, while
  // @CHR is unaffected.
  t.host().output.terminal_mode = 1;
  struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"@LOCATE(5,10)", "\r\n"}, {"@SGR(1)", ""},     {"@CLS()", "\r\n"},  {"@CUU(1)", "\r\n"},
      {"@CUD(1)", "\r\n"},       {"@CUF(1)", "\r\n"}, {"@CUB(1)", "\r\n"}, {"@SCP()", "\r\n"},
      {"@RCP()", "\r\n"},        {"@EOL()", "\r\n"},  {"@CHR(65)", "A"},
  };
  for (auto& c : cases) EXPECT_EQ(Expand(c.text), c.expected) << c.text;
}

// A missing second argument or closing parenthesis is error 5, the latter even for an unknown
// name. @CHR(256) fits an integer but not a character and gives 5; 99999 already overflows the
// integer and gives 6. @EOF(1) gives 52 because no file has been put under number 1 here.
TEST_F(AtFunctionsTest, Errors) {
  struct {
    const char* text;
    int code;
  } cases[] = {
      {"@CHR(65", 5},
      {"@XYZ(", 5},
      {"@OR(1)", 5},
      {"@AND(1)", 5},
      {"@LOOKUP(PHONES.TXT)", 5},
      {"@USING(###)", 5},
      {"@FIX(AB)", 5},
      {"@MID(AB)", 5},
      {"@INSTR(AB)", 5},
      {"@SUBSTR(AB)", 5},
      {"@LEFT(AB)", 5},
      {"@RIGHT(AB)", 5},
      {"@LOCATE(5)", 5},
      {"@LEFT(abc,-1)", 5},
      {"@RIGHT(abc,-1)", 5},
      {"@FIX(abc,-1)", 5},
      {"@INPUT(-1)", 5},
      {"@CHR(256)", 5},
      {"@CHR(-1)", 5},
      {"@CHR(99999)", 6},
      {"@USING(abc,1)", 5},
      {"@LOOKUP(MISSING.TXT,A)", 53},
      {"@LOOKUP(EMPTY.TXT,A)", 62},
      {"@GETFILE(BIG.TXT)", 6},
      {"@GLOBAL(65)", 9},
      {"@GLOBAL(-1)", 9},
      {"@EOF(1)", 52},
      {"@CALC(1/0)", 11},
      {"@LOGOUT()", 1},
  };
  for (auto& c : cases) EXPECT_EQ(ExpandError(c.text), c.code) << c.text;
}

TEST_F(AtFunctionsTest, LogoutShowsNothingAfterIt) {
  OutputText(t.host(), "before");
  // Drains "before", so the last check sees only what the second call sent.
  t.console().TakeOutput();
  try {
    OutputText(t.host(), "bye@LOGOUT()after");
    // Reached only if @LOGOUT() did not raise its error.
    ADD_FAILURE();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 1);
  }
  // Even "bye" is missing: the error leaves the expansion before any of the text is sent.
  EXPECT_EQ(t.console().TakeOutput(), "");
}

TEST_F(AtFunctionsTest, FoundAndEofAreOneNotMinusOne) {
  EXPECT_EQ(Expand("@FOUND()"), "1");
  t.host().database.found = false;
  EXPECT_EQ(Expand("@FOUND()"), "0");
  // An empty file is at its end as soon as it is opened, while G.TXT still has text to read, so
  // the two numbers give 1 and 0.
  t.host().files.Put(1, File::Open(t.dir().File("EMPTY.TXT"), FileMode::kInput));
  t.host().files.Put(2, File::Open(t.dir().File("G.TXT"), FileMode::kInput));
  EXPECT_EQ(Expand("@EOF(1)"), "1");
  EXPECT_EQ(Expand("@EOF(2)"), "0");
}

TEST_F(AtFunctionsTest, GetfileOfAMissingFileLeavesAnEmptyFile) {
  // Checked first, so that finding the file afterwards proves that @GETFILE created it. The
  // lower-case name must also end up as NEW.TXT.
  EXPECT_FALSE(t.dir().Exists("NEW.TXT"));
  EXPECT_EQ(Expand("@GETFILE(new.txt)"), "");
  EXPECT_TRUE(t.dir().Exists("NEW.TXT"));
  EXPECT_EQ(t.dir().Read("NEW.TXT"), "");
}

TEST_F(AtFunctionsTest, RndDrawsFromTheTimeOfDay) {
  for (int k = 0; k < 50; ++k) {
    // The draw depends on the time of day, so without moving the clock all 50 rounds would test
    // one value.
    t.clock().Advance(0.37);
    int v = std::stoi(Expand("@RND(6)"));
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 5);
    // The same tick gives the same value.
    EXPECT_EQ(Expand("@RND(1000)"), Expand("@RND(1000)"));
    EXPECT_EQ(Expand("@RND(1)"), "1");
  }
  // A negative range keeps its minus sign.
  bool negative = false;
  // The loop stops at the first result with a minus sign; one among the 50 ticks is enough.
  for (int k = 0; k < 50 && !negative; ++k) {
    t.clock().Advance(0.37);
    negative = Expand("@RND(-100)")[0] == '-';
  }
  EXPECT_TRUE(negative);
}

TEST_F(AtFunctionsTest, KeysInputAndWaits) {
  t.console().Type("k");
  EXPECT_EQ(Expand("[@INKEY()]"), "[k]");
  // The key was taken by the call before, and @INKEY() returns empty text instead of waiting for
  // another.
  EXPECT_EQ(Expand("[@INKEY()]"), "[]");
  t.console().Type("x");
  // The key ends the wait and leaves no trace in the text; the next line checks that it was also
  // removed from the queue.
  EXPECT_EQ(Expand("a@CWAIT()b"), "ab");
  EXPECT_TRUE(t.console().keys.empty());
  t.console().Type("hello\r");
  EXPECT_EQ(Expand("<@INPUT(0)>"), "<hello>");
  t.console().Type("hello\r");
  // The limit keeps three characters, but the whole line is used up: the next @INPUT() reads
  // "hello" and not a leftover "lo".
  EXPECT_EQ(Expand("<@INPUT(3)>"), "<hel>");
  t.console().Type("hello\r");
  EXPECT_EQ(Expand("<@INPUT()>"), "<hello>");
  t.console().Type("hello\r");
  // An argument that is no number counts as 0, which means no limit.
  EXPECT_EQ(Expand("<@INPUT(x)>"), "<hello>");
  // With no key and input ended, the wait ends the host instead of blocking.
  EXPECT_THROW(Expand("@CWAIT()"), InputEnded);
}

TEST_F(AtFunctionsTest, ExpressionTextIsTheLastArgumentText) {
  Expand("@LEN(ABC)@UPPER(123456789)");
  EXPECT_EQ(t.host().at.expression_text, "ABC");  // the first "@" is the last expanded
  // An unknown name produces nothing, but its argument text is still recorded.
  Expand("@XYZ(q r)");
  EXPECT_EQ(t.host().at.expression_text, "q r");
}

TEST_F(AtFunctionsTest, ManyAtSignsNeedNoDeepStack) {
  std::string text(200000, '@');
  EXPECT_EQ(Expand(text), std::string(200000, ' '));
  std::string nested;
  // The innermost call strips the blank and each outer one receives "x". Handling a level by
  // recursion would put 20000 frames on the stack.
  for (int k = 0; k < 20000; ++k) nested += "@LTRIM(";
  nested += " x";
  nested += std::string(20000, ')');
  EXPECT_EQ(Expand(nested), "x");
  std::string many;
  for (int k = 0; k < 20000; ++k) many += "@CHR(65)";
  EXPECT_EQ(Expand(many), std::string(20000, 'A'));
  // The last "@" takes "(1)" as a call with an empty name and vanishes with it; the other 49999
  // each become a blank.
  std::string mixed = std::string(50000, '@') + "(1)";
  EXPECT_EQ(Expand(mixed), std::string(49999, ' '));
}

// @ENVIRON and the ENVIRON statement read one environment, the host's own
// as SETENV has changed it, with one rule for the case of the name.
TEST_F(AtFunctionsTest, EnvironSeesWhatSetEnvLeft) {
  // This lookup is exact about case, so finding HOME as "home" and also "lower_name" as written
  // shows that a name is tried in more than one form.
  t.host().env = [](const std::string& name) {
    if (name == "HOME") return "/home/op"s;
    if (name == "lower_name") return "low"s;
    if (name == "GONE") return "was"s;
    return ""s;
  };
  t.Run("SETENV 'VX=9'");
  t.Run("SETENV 'vy=8'");
  // An empty value must hide the "was" of the underlying environment, not let it show through
  // again.
  t.Run("SETENV 'GONE='");
  struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"VX", "9"},           {"vx", "9"},          {"VY", "8"},
      {"vy", "8"},           {"HOME", "/home/op"}, {"home", "/home/op"},
      {"lower_name", "low"}, {"GONE", ""},         {"NOTSET", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Expand("@ENVIRON("s + c.name + ")"), c.value);
    EXPECT_EQ(t.Run("PRINT ENVIRON '"s + c.name + "'"), c.value + "\r\n");
  }
}

}  // namespace
}  // namespace vortan
