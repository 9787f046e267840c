// String, number and text statements: results, what they push, their
// errors 5, 6, 53 and 62, and the keyword table's rows for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "text/AtFunctions.h"

using namespace std::string_literals;

namespace vortan {
namespace {

using Handler = void (*)(Host&);

// Drives the text and number handlers in two ways: directly, with a prepared argument list, and
// through whole statements typed at a test host. The direct path goes through Call, which loads
// the arguments, runs one handler and drains what it pushed; One and Error wrap it for a single
// result and for an error code. The statement path uses the host's Run, RunError and Variable, so
// it also covers keywords, argument order and assignment. Tables of rows hold most cases, and the
// host in the fixture keeps its state from row to row within a test but starts anew for each test.
class StringsTest : public ::testing::Test {
 protected:
  // Runs one handler with `args` fetched in the order given; returns what
  // it left on the argument list, in the order it would be fetched.
  std::vector<std::string> Call(Handler handler, const std::vector<std::string>& args) {
    // Clearing first matters because a handler that threw in an earlier call may have left
    // arguments behind, and the drain below would count them as results.
    Host& h = t.host();
    ClearArguments(h);
    // The list is last in, first out, so pushing from the back makes args[0] the first one
    // fetched. The test `k-- > 0` compares before it decrements, so an empty vector skips the body
    // and index 0 is still reached.
    for (size_t k = args.size(); k-- > 0;) PushArgument(h, args[k]);
    handler(h);
    std::vector<std::string> out;
    while (ArgumentsLeft(h)) out.push_back(FetchArgument(h));
    return out;
  }

  // EXPECT_EQ does not stop the test, so a handler that pushed nothing still gets to the return;
  // the empty check keeps back() from being called on an empty vector.
  std::string One(Handler handler, const std::vector<std::string>& args) {
    std::vector<std::string> out = Call(handler, args);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::string() : out.back();
  }

  // Zero stands for "no RunError was thrown", so a row that should fail but succeeds shows up as 0
  // against its code. Other exception types pass through and fail the test.
  int Error(Handler handler, const std::vector<std::string>& args) {
    try {
      Call(handler, args);
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }

  test::TestHost t;
};

// Numeric results carry a leading space unless negative: INSTR gives " 3", but ASC of an empty
// text gives "-1". SUBSTR with a count of 0 acts as if the count were left out, so 'ABCDEF' 4 0
// gives "DEF". FIX limits the padding, not the total: "A" to 300 becomes 1 + 255 = 256 characters.
// FLIP moves only the first word to the end, so "A B C" becomes "B C A".
TEST_F(StringsTest, Results) {
  struct {
    const char* name;
    Handler handler;
    std::vector<std::string> args;
    // A std::string rather than a char pointer, because the row for CHR 0 expects a single NUL
    // byte, which a C string would turn into an empty text.
    std::string expected;
  } cases[] = {
      {"LEFT", StatementLeft, {"ABC", "5"}, "ABC"},
      {"LEFT", StatementLeft, {"ABC", "2"}, "AB"},
      {"LEFT", StatementLeft, {"ABC", "0"}, ""},
      {"RIGHT", StatementRight, {"ABC", "2"}, "BC"},
      {"RIGHT", StatementRight, {"ABC", "7"}, "ABC"},
      {"SUBSTR", StatementSubstr, {"ABCDEF", "2", "3"}, "BCD"},
      {"SUBSTR", StatementSubstr, {"ABCDEF", "4"}, "DEF"},
      {"SUBSTR", StatementSubstr, {"ABCDEF", "4", "0"}, "DEF"},
      {"SUBSTR", StatementSubstr, {"ABCDEF", "5", "9"}, "EF"},
      {"SUBSTR", StatementSubstr, {"ABCDEF", "9", "1"}, ""},
      {"INSTR", StatementInstr, {"HELLO", "L"}, " 3"},
      {"INSTR", StatementInstr, {"HELLO", "Z"}, " 0"},
      {"LEN", StatementLen, {""}, " 0"},
      {"LEN", StatementLen, {"ABCD"}, " 4"},
      {"UPPER",
       StatementUpper,
       {"abc \x84\x94\x81\x82\xA4\x86\x87"},
       "ABC \x8E\x99\x9A\x90\xA5\x8F\x80"},
      {"LOWER",
       StatementLower,
       {"ABC \x8E\x99\x9A\x90\xA5\x8F\x80"},
       "abc \x84\x94\x81\x82\xA4\x86\x87"},
      {"LTRIM", StatementLtrim, {"  a b  "}, "a b  "},
      {"RTRIM", StatementRtrim, {"  a b  "}, "  a b"},
      {"LTRIM", StatementLtrim, {"   "}, ""},
      {"FIX", StatementFix, {"AB", "4"}, "AB  "},
      {"FIX", StatementFix, {"ABCDEF", "3"}, "ABC"},
      {"FIX", StatementFix, {"", "300"}, std::string(255, ' ')},
      {"FIX", StatementFix, {"A", "300"}, "A" + std::string(255, ' ')},
      {"DUP", StatementDup, {"-*", "5"}, "-----"},
      {"DUP", StatementDup, {"x", "0"}, ""},
      {"CHR", StatementChr, {"65"}, "A"},
      {"CHR", StatementChr, {"0"}, "\0"s},
      {"CHR", StatementChr, {"255"}, "\xFF"},
      {"ASC", StatementAscii, {""}, "-1"},
      {"ASC", StatementAscii, {"A"}, " 65"},
      {"ASC", StatementAscii, {"\xFF"}, " 255"},
      {"CAPS", StatementCaps, {"  hELLO   wORLD "}, "Hello World"},
      {"CAPS", StatementCaps, {"\x8E\x99 x"}, "\x8E\x94 X"},
      {"FLIP", StatementFlip, {"JOHN SMITH"}, "SMITH JOHN"},
      {"FLIP", StatementFlip, {"  JOHN SMITH  "}, "SMITH JOHN"},
      {"FLIP", StatementFlip, {"CHER"}, "CHER"},
      {"FLIP", StatementFlip, {"A B C"}, "B C A"},
      {"USING", StatementUsing, {"###.##", "3.14159"}, "  3.14"},
      {"USING", StatementUsing, {"#,###", "1234"}, "1,234"},
      {"VAL", StatementVal, {"007"}, " 7"},
      {"VAL", StatementVal, {"ABC"}, " 0"},
      {"VAL", StatementVal, {"-1.5E3"}, "-1500"},
      {"VAL", StatementVal, {"123456789012"}, " 123456789012"},
      {"ABS", StatementAbs, {"-2.5"}, " 2.5"},
      {"ABS", StatementAbs, {"3"}, " 3"},
      {"NEG", StatementNeg, {"5"}, "-5"},
      {"NEG", StatementNeg, {"-5"}, " 5"},
      {"NEG", StatementNeg, {"0"}, " 0"},
  };
  for (auto& c : cases) {
    // Reading args[0] for the message relies on each row having at least one argument.
    EXPECT_EQ(One(c.handler, c.args), c.expected) << c.name << " " << c.args[0];
  }
}

// A part of a variable's value, of a joined text or of a computed number:
// the result as the text gives it, and every variable it came from as it
// was (a result that is the whole text is the same value, stepped apart).
TEST_F(StringsTest, PartsLeaveWhatTheyWereTakenFrom) {
  // The leading space of a computed number counts as a character. LEN of twelve letters stores "
  // 12" in A, so LEFT A 2 is " 1" while RIGHT A 2 is "12". In the last row B takes 'abcdef', A is
  // cut to 'ab' and then restored from B, and cutting B to 'a' must still leave A at 'abcdef'.
  struct {
    std::vector<std::string> statements;
    std::string b;  // the result, in B
    std::string a;  // the source, in A, afterwards
  } cases[] = {
      {{"SET A 'abcdef'", "SET B LEFT A 3"}, "abc", "abcdef"},
      {{"SET A 'abcdef'", "SET B RIGHT A 2"}, "ef", "abcdef"},
      {{"SET A 'abcdef'", "SET B MID A 2 3"}, "bcd", "abcdef"},
      {{"SET A 'abcdef'", "SET B SUBSTR A 4"}, "def", "abcdef"},
      {{"SET A 'abcdef'", "SET B MID A 6 0"}, "f", "abcdef"},
      {{"SET A 'abcdef'", "SET B MID A 7"}, "", "abcdef"},
      {{"SET A 'abcdef'", "SET B LEFT A 0"}, "", "abcdef"},
      {{"SET A 'abcdef'", "SET B RIGHT A 0"}, "", "abcdef"},
      {{"SET A 'abcdef'", "SET B LEFT A 9"}, "abcdef", "abcdef"},
      {{"SET A 'abcdef'", "SET B RIGHT A 6"}, "abcdef", "abcdef"},
      {{"SET A 'abcdef'", "SET B MID A 1"}, "abcdef", "abcdef"},
      {{"SET A '5'", "SET B LEFT A 9", "INCR B"}, " 6", "5"},
      {{"SET A '5'", "SET B MID A 1 1", "DECR B"}, " 4", "5"},
      {{"SET A 'abc'", "SET B LEFT A & 'defgh' 4"}, "abcd", "abc"},
      {{"SET A 'abc'", "SET B RIGHT A & 'defgh' 4"}, "efgh", "abc"},
      {{"SET A 'abc'", "SET B MID A & 'defgh' 3 2"}, "cd", "abc"},
      {{"SET A LEN 'abcdefghijkl'", "SET B LEFT A 2"}, " 1", " 12"},
      {{"SET A LEN 'abcdefghijkl'", "SET B RIGHT A 2"}, "12", " 12"},
      {{"SET A LEN 'abcdefghijkl'", "SET B MID A 1", "INCR B"}, " 13", " 12"},
      {{"SET A 'abcdefghijklmnopqrstuvwxyz0123456789'", "SET B MID A 27 3"},
       "012",
       "abcdefghijklmnopqrstuvwxyz0123456789"},
      {{"SET A 'abcdef'", "SET B A", "SET A LEFT A 2", "SET A B", "SET B LEFT B 1"}, "a", "abcdef"},
  };
  for (auto& c : cases) {
    // A new host for each row, so that no A or B from an earlier row can hide an assignment that
    // did not happen.
    test::TestHost h;
    for (const std::string& s : c.statements) EXPECT_EQ(h.RunError(s), 0) << s;
    EXPECT_EQ(h.Variable("B"), c.b) << c.statements.back();
    EXPECT_EQ(h.Variable("A"), c.a) << c.statements.back();
  }
}

// Two kinds of bad number are kept apart. One that fits the integer range but not the statement
// gives 5, as with LEFT -1 or CHR 256; one above 32767 gives 6, as with LEFT 32768 or CHR 1E9,
// before the statement's own limits count.
TEST_F(StringsTest, Errors) {
  struct {
    const char* name;
    Handler handler;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"LEFT", StatementLeft, {"ABC", "-1"}, 5},
      {"RIGHT", StatementRight, {"ABC", "-1"}, 5},
      {"FIX", StatementFix, {"ABC", "-1"}, 5},
      {"DUP", StatementDup, {"ABC", "-1"}, 5},
      {"DUP", StatementDup, {"", "3"}, 5},
      {"SUBSTR", StatementSubstr, {"ABC", "0", "1"}, 5},
      {"SUBSTR", StatementSubstr, {"ABC", "1", "-1"}, 5},
      {"CHR", StatementChr, {"256"}, 5},
      {"CHR", StatementChr, {"-1"}, 5},
      {"LEFT", StatementLeft, {"ABC", "32768"}, 6},
      {"LEFT", StatementLeft, {"ABC", "40000"}, 6},
      {"CHR", StatementChr, {"1E9"}, 6},
      {"SUBSTR", StatementSubstr, {"ABC", "1", "99999"}, 6},
      {"USING", StatementUsing, {"abc", "1"}, 5},
      {"USING", StatementUsing, {"", "1"}, 5},
      {"LOOKUP", StatementLookup, {"MISSING.TXT", "A"}, 53},
  };
  // The index 1 % size picks the second argument where there is one and falls back to the first
  // for one-argument rows such as CHR, where 1 % 1 is 0.
  for (auto& c : cases)
    EXPECT_EQ(Error(c.handler, c.args), c.code) << c.name << " " << c.args[1 % c.args.size()];
  // 32767 still fits.
  EXPECT_EQ(One(StatementLeft, {"ABC", "32767"}), "ABC");
  // The count is made whole before its sign is checked: -0.4 becomes 0 and gives an empty text,
  // not error 5.
  EXPECT_EQ(One(StatementLeft, {"ABC", "-0.4"}), "");
}

// Uses Call instead of One, since One expects exactly one result and the point here is that there
// is none, not even an empty text.
TEST_F(StringsTest, CapsOfBlanksPushesNothing) {
  EXPECT_TRUE(Call(StatementCaps, {"   "}).empty());
  EXPECT_TRUE(Call(StatementCaps, {""}).empty());
  // So the statement to its left takes the next remaining argument.
  EXPECT_EQ(Call(StatementCaps, {"   ", "next"}), (std::vector<std::string>{"next"}));
}

// Twelve arguments go in, "1" being fetched first, so dropping ten leaves "11" and "12". With
// fewer than ten, NUL takes what there is and raises no error.
TEST_F(StringsTest, NulDiscardsTenArguments) {
  std::vector<std::string> args;
  for (int k = 1; k <= 12; ++k) args.push_back(std::to_string(k));
  EXPECT_EQ(Call(StatementNul, args), (std::vector<std::string>{"11", "12"}));
  EXPECT_TRUE(Call(StatementNul, {"a"}).empty());
}

TEST_F(StringsTest, TimeAndDateFromTheClock) {
  // This is 32707.9 seconds. The expected 09:05:07 shows that the fraction is dropped; rounding
  // would give 09:05:08.
  t.clock().seconds_of_day = 9 * 3600 + 5 * 60 + 7.9;
  // Year, month, day. A day and month that differ reveal a swap in the month-first result.
  t.clock().today = {2027, 3, 4};
  EXPECT_EQ(One(StatementTime, {}), "09:05:07");
  EXPECT_EQ(One(StatementDate, {}), "03-04-2027");
  t.clock().seconds_of_day = 23 * 3600 + 59 * 60 + 59;
  EXPECT_EQ(One(StatementTime, {}), "23:59:59");
}

// The statement takes no arguments and reads the host's saved expression text. The result is two
// raw bytes, high byte first: 0x31C3 is the well-known check value of the XMODEM CRC-16 for
// "123456789".
TEST_F(StringsTest, CrcOfTheExpressionText) {
  t.host().at.expression_text = "123456789";
  EXPECT_EQ(One(StatementCrc, {}), "\x31\xC3");
  // CALC keeps its expression, at-functions their argument text.
  t.Run("SET Y CALC '123456789'");
  // The text was already "123456789" from the direct assignment, so it is emptied to show that
  // CALC itself stores it.
  t.host().at.expression_text.clear();
  t.Run("SET Y CALC '123456789'");
  EXPECT_EQ(t.host().at.expression_text, "123456789");
  t.Run("SET X CRC");
  EXPECT_EQ(t.Variable("X"), "\x31\xC3");
  std::string text = "@LEN(123456789)";
  ExpandAtFunctions(t.host(), text);
  EXPECT_EQ(One(StatementCrc, {}), "\x31\xC3");
}

// A line matches when it begins with the key, ignoring case, and the first match wins: "SMA"
// passes over SMITH 2, and an empty key takes the first line. A key longer than the line, such as
// "SMITH 22", does not match. No match is not an error but returns the file name with a question
// mark; an empty file raises 62. The sample mixes CRLF and LF endings, and neither may show in the
// result.
TEST_F(StringsTest, Lookup) {
  t.dir().Write("PHONES.TXT", "JONES 1\r\nSMITH 2\nSMALL 3\r\n");
  t.dir().Write("EMPTY.TXT", "");
  EXPECT_EQ(One(StatementLookup, {"PHONES.TXT", "smi"}), "SMITH 2");
  EXPECT_EQ(One(StatementLookup, {"phones.txt", "SMA"}), "SMALL 3");
  EXPECT_EQ(One(StatementLookup, {"PHONES.TXT", ""}), "JONES 1");
  EXPECT_EQ(One(StatementLookup, {"PHONES.TXT", "BROWN"}), "PHONES.TXT?");
  EXPECT_EQ(One(StatementLookup, {"PHONES.TXT", "SMITH 22"}), "PHONES.TXT?");
  EXPECT_EQ(Error(StatementLookup, {"EMPTY.TXT", "A"}), 62);
}

// Several rows are second names for one statement, such as MID for SUBSTR and MINUS for NEG. In
// LEFT UPPER 'abcdef' 3 the inner UPPER runs first and its result becomes LEFT's text, giving
// "ABC". TIME and DATE expect the values the test clock starts with, so changing those defaults
// breaks these rows.
TEST_F(StringsTest, KeywordsReachTheirStatements) {
  struct {
    const char* statement;
    std::string expected;
  } cases[] = {
      {"SET X LEFT 'abcdef' 3", "abc"},
      {"SET X RIGHT 'abcdef' 2", "ef"},
      {"SET X SUBSTR 'ABCDEF' 2 3", "BCD"},
      {"SET X MID 'ABCDEF' 4", "DEF"},
      {"SET X INSTR 'HELLO' 'L'", " 3"},
      {"SET X LEN 'ABC'", " 3"},
      {"SET X UPPER 'abc'", "ABC"},
      {"SET X UCASE 'abc'", "ABC"},
      {"SET X LOWER 'ABC'", "abc"},
      {"SET X LCASE 'ABC'", "abc"},
      {"SET X LTRIM '  a'", "a"},
      {"SET X RTRIM 'a  '", "a"},
      {"SET X FIX 'AB' 4", "AB  "},
      {"SET X DUP '-*' 5", "-----"},
      {"SET X CHR 65", "A"},
      {"SET X ASCII 'A'", " 65"},
      {"SET X ASC 'A'", " 65"},
      {"SET X CAPS 'jOHN sMITH'", "John Smith"},
      {"SET X FLIP 'JOHN SMITH'", "SMITH JOHN"},
      {"SET X USING '###.##' '3.14159'", "  3.14"},
      {"SET X TIME", "12:00:00"},
      {"SET X DATE", "12-22-2026"},
      {"SET X VAL '007'", " 7"},
      {"SET X ABS '-2.5'", " 2.5"},
      {"SET X NEG 5", "-5"},
      {"SET X MINUS '-5'", " 5"},
      {"SET X LEFT UPPER 'abcdef' 3", "ABC"},
      {"SET X 'kept' RANDOM", "kept"},
  };
  for (auto& c : cases) {
    // The host is shared by all rows, so X is emptied first; otherwise a statement that failed to
    // assign could pass on the previous row's value.
    t.Run("SET X ''");
    t.Run(c.statement);
    EXPECT_EQ(t.Variable("X"), c.expected) << c.statement;
  }
  EXPECT_EQ(t.RunError("SET X NUL 1 2 3"), 0);
  EXPECT_EQ(t.RunError("SET X LEFT 'A' 99999"), 6);
  EXPECT_EQ(t.RunError("SET X CHR 300"), 5);
  EXPECT_EQ(t.RunError("LOGOUT"), 1);
}

}  // namespace
}  // namespace vortan
