// The tokenizer's output is stored in tokenized files, so these pin it.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// Drives TokenizeLine, which rewrites a line in place: keywords become numbered tokens, and each
// literal is stored as a variable whose marker name takes its place in the line. A marker is byte
// 1, a high counter and a low counter, both starting at 176 (0xB0). Tests therefore check the
// rewritten line and the variables of the host together. Later tests run whole statements, because
// a line tokenized while another runs must not overwrite the markers that one still needs.
const std::string M0 = "\x01\xB0\xB0";  // the first literal marker of a line
const std::string M1 = "\x01\xB0\xB1";
// A keyword token is byte 2 and the keyword's index in decimal, so K(3) for PRINT is byte 2 and
// "3". The indexes are written into files, so a failure here after a change to the keyword table
// means that stored programs would read differently.
std::string K(int index) {
  return "\x02" + std::to_string(index);
}

// The name also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct TokenCase {
  const char* name;
  std::string source;
  std::string expected;
};

class TokenizeTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeTable, Tokenizes) {
  test::TestHost t;
  std::string line = GetParam().source;
  TokenizeLine(t.host(), line);
  EXPECT_EQ(line, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TokenizeTable,
    ::testing::Values(
        TokenCase{"literal", "PRINT 'Hello, World'", K(3) + " " + M0},
        TokenCase{"operators", "A=B+1", "A = B + 1"},
        TokenCase{"reversed_statements", "CLS : PRINT 'x'", K(3) + " " + M0 + " " + K(20)},
        TokenCase{"comment", "/* note */ PRINT 'x'", K(3) + " " + M0},
        TokenCase{"unclosed_comment", "PRINT 'a' /* PRINT 'b'", K(3) + " " + M0},
        TokenCase{"whole_words_only", "IFFY PRINTX", "IFFY PRINTX"},
        TokenCase{"lower_case_and_semicolon", "print 'a' ; print 'b'",
                  K(3) + " " + M0 + " " + K(3) + " " + M1},
        TokenCase{"already_tokenized", K(3) + "  odd  text", K(3) + "  odd  text"},
        TokenCase{"adjacent_equal_keywords", "IF IF IF X", K(1) + " " + K(1) + " " + K(1) + " X"},
        TokenCase{"unquoted_minus", "SET X -5", K(11) + " X - 5"},
        TokenCase{"parentheses_and_ampersand", "PRINT (1)&X", K(3) + " ( 1 ) & X"},
        TokenCase{"question_mark_deleted", "PRINT ?X", K(3) + " X"},
        TokenCase{"braces_removed", "{PRINT 'a'}", K(3) + " " + M0},
        TokenCase{"continuation_before_line_end", "SET X_\r\n5", K(11) + " X 5"},
        TokenCase{"underscore_before_blank", "SET X_ 5", K(11) + " X 5"},
        TokenCase{"underscore_in_name_kept", "SET MY_NAME 5", K(11) + " MY_NAME 5"},
        TokenCase{"commas_are_blanks", "LOCATE 5,10", K(106) + " 5 10"},
        TokenCase{"blank_runs_collapse", "  PRINT     X  ", K(3) + " X"},
        TokenCase{"cr_separates_statements", "CLS\rHOME", K(143) + " " + K(20)},
        TokenCase{"colon_in_literal_is_safe", "PRINT 'a:b'", K(3) + " " + M0},
        TokenCase{"comment_inside_literal_starts_comment", "PRINT 'a/*b' X", K(3) + " " + M0},
        TokenCase{"accented_letters_upper_cased", "set \x84x 1", K(11) + " \x8EX 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizerTest, LiteralValuesKeepCaseAndQuotesGo) {
  test::TestHost t;
  struct {
    std::string source;
    std::string value;
  } cases[] = {
      {"PRINT 'Hello, World'", "Hello, World"},
      {"PRINT \"He said 'hi'\"", "He said 'hi'"},
      {"PRINT 'unclosed", "unclosed"},
      {"PRINT 'x/*y'", "x"},
      {"PRINT ''", ""},
  };
  for (auto& c : cases) {
    std::string line = c.source;
    TokenizeLine(t.host(), line);
    EXPECT_EQ(t.Variable(M0), c.value) << c.source;
  }
}

TEST(TokenizerTest, SameLiteralTwiceSharesOneMarker) {
  test::TestHost t;
  std::string line = "PRINT 'a' 'a' 'b'";
  TokenizeLine(t.host(), line);
  // The repeated 'a' uses up no number, so 'b' gets the second marker and not a third.
  EXPECT_EQ(line, K(3) + " " + M0 + " " + M0 + " " + M1);
}

TEST(TokenizerTest, PerLineNumberingRestartsEachLine) {
  test::TestHost t;
  std::string a = "PRINT 'one'", b = "PRINT 'two'";
  TokenizeLine(t.host(), a);
  TokenizeLine(t.host(), b);
  EXPECT_EQ(a, K(3) + " " + M0);
  EXPECT_EQ(b, K(3) + " " + M0);
  // The second line has taken over M0, so the first one would now print "two". A line numbered
  // this way has to run before the next is tokenized.
  EXPECT_EQ(t.Variable(M0), "two");
}

TEST(TokenizerTest, ContinuousNumberingGivesEveryLiteralItsOwnMarker) {
  test::TestHost t;
  // Continuous numbering does not go back to M0 for each line, so lines tokenized one after the
  // other keep their literals side by side.
  t.host().tokenizer.continuous = true;
  std::string a = "PRINT 'one'", b = "PRINT 'two'";
  TokenizeLine(t.host(), a);
  TokenizeLine(t.host(), b);
  EXPECT_EQ(b, K(3) + " " + M1);
  EXPECT_EQ(t.Variable(M0), "one");
  EXPECT_EQ(t.Variable(M1), "two");
}

TEST(TokenizerTest, LowCounterWrapsIntoHighCounter) {
  test::TestHost t;
  std::string line = "PRINT";
  // The low counter has 78 values, 176 to 253, so literals 0 to 77 share the high counter 176. The
  // 79th, "78x", moves the high counter to 177 and starts the low one at 176 again.
  for (int i = 0; i < 79; ++i) line += " '" + std::to_string(i) + "x'";
  TokenizeLine(t.host(), line);
  EXPECT_EQ(t.Variable("\x01\xB0\xFD"), "77x");  // low counter 253 is the last
  EXPECT_EQ(t.Variable("\x01\xB1\xB0"), "78x");
}

TEST(TokenizerTest, TokenizingTwiceChangesNothing) {
  test::TestHost t;
  std::string line = "IF X : PRINT 'a' & Y : ENDIF";
  TokenizeLine(t.host(), line);
  // The first result begins with byte 2, here from ENDIF, which the reversal puts in front. A line
  // that starts so is left as it is.
  std::string again = line;
  TokenizeLine(t.host(), again);
  EXPECT_EQ(again, line);
}

TEST(TokenizerTest, TooManyLiteralsForTheTableIsError9) {
  test::TestHost t;
  // Needed to fill the table: with numbering per line, every literal here would reuse M0.
  t.host().tokenizer.continuous = true;
  int code = 0;
  try {
    for (int i = 0; i < 2100; ++i) {
      std::string line = "PRINT '" + std::to_string(i) + "'";
      TokenizeLine(t.host(), line);
    }
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
}

// A statement tokenized while a line runs (CALL, GO, a "/" line or a GO
// name typed at an input, the GO prompt's own statements) must leave the
// running line's literals as they are: they have not all been read yet.
TEST(TokenizerTest, NestedLinesKeepTheRunningLinesLiterals) {
  struct {
    const char* name;
    std::vector<std::string> setup;
    std::string line;
    std::string keys;
    std::string expected;
  } cases[] = {
      {"call", {"SET C \"SET Y 'q'\""}, "CALL C : PRINT '[' & Y & ']'", "", "[q]"},
      {"call_in_call",
       {"SET D \"SET Z 'z'\"", "SET C \"CALL D : SET Y 'q' & Z\""},
       "CALL C : PRINT '[' & Y & ']'",
       "",
       "[qz]"},
      {"go", {"SET $$X$$ \"SET Y 'q'\""}, "GO X : PRINT '[' & Y & ']'", "", "[q]"},
      {"slash_line_at_input", {"GOD 1"}, "INPUT A : PRINT '[' & Y & ']'", "/SET Y 'q'\r", "[q]"},
      {"go_name_at_input",
       {"SET $$X$$ \"SET Y 'q'\""},
       "INPUT A : PRINT '[' & Y & ']'",
       "GO X\r",
       "[q]"},
      {"go_prompt", {}, "INPUT A : PRINT '[' & A & ']'", "a\x07\rb\r", "[ab]"},
  };
  // The brackets in each line are literals that are read only after the nested statement has run.
  // If 'q' were numbered from M0 again, it would replace one of them and the output would not end
  // in [q].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestHost t;
    for (const auto& s : c.setup) t.Run(s);
    t.console().Type(c.keys);
    std::string out = t.Run(c.line);
    // Only the end is compared, since the cases with typed input show other text before it.
    std::string tail = c.expected + "\r\n";
    EXPECT_TRUE(out.size() >= tail.size() &&
                out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
        << out;
  }
}

TEST(TokenizerTest, NestedLinesInACompiledProgram) {
  test::TestHost t;
  t.Run("SET C \"SET Y 'q'\"");
  // The same nesting as the "call" case, with the outer line compiled before it runs.
  auto e = t.RunProgram({"CALL C : PRINT '[' & Y & ']'"}, "", true);
  EXPECT_NE(e.output.find("[q]\r\n"), std::string::npos) << e.output;
}

// Lines at the top level still number from 176 176, and a running line's
// nested statements reuse the markers after it, so the table does not grow
// with every nested statement.
TEST(TokenizerTest, NestedLinesReuseTheMarkersAfterTheRunningLine) {
  test::TestHost t;
  t.Run("SET C \"SET Y 'q'\"");
  t.Run("CALL C : PRINT 'x'");
  // The outer line holds one literal at M0, so the nested 'q' goes to M1. The count taken here
  // already includes both, and three nested calls in one line must fit into the same two markers.
  int count = t.host().variables.count;
  EXPECT_EQ(t.Variable(M0), "x");
  EXPECT_EQ(t.Variable(M1), "q");
  t.Run("CALL C : CALL C : CALL C : PRINT 'x'");
  EXPECT_EQ(t.host().variables.count, count);
  std::string top = "PRINT 'top'";
  TokenizeLine(t.host(), top);
  // Once no line is running, numbering starts at M0 again, although M1 still has a value.
  EXPECT_EQ(top, K(3) + " " + M0);
}

// After the last marker the counters can make, a nested literal is error 9.
TEST(TokenizerTest, NestedLiteralAfterTheLastMarkerIsError9) {
  test::TestHost t;
  t.Run("SET C \"SET Y 'q'\"");
  t.Run("SET D \"SET Y Y\"");
  const std::string last = "\x01\xFF\xFD";
  // The line is given already tokenized, with 211 for CALL, so it can hold a chosen marker. Nested
  // literals are numbered after the highest marker of the running line, and nothing follows 255
  // and 253, so the 'q' in C has no place.
  EXPECT_EQ(t.RunError(K(211) + " C " + last), 9);
  EXPECT_EQ(t.RunError(K(211) + " D " + last), 0);  // no literal: nothing to number
  // One marker lower leaves exactly one free: 'q' takes the last marker, as the next check
  // confirms.
  EXPECT_EQ(t.RunError(K(211) + " C \x01\xFF\xFC"), 0);
  EXPECT_EQ(t.Variable(last), "q");
}

// Splits at each colon or CR and joins the pieces in reverse with a blank. Empty pieces count too:
// "a:" is "a" and "", which gives " a". The function sees only text, so literals must have been
// replaced by markers before it runs, or their colons would split them.
TEST(ReorderStatementsTest, ReversesStatements) {
  struct {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"a", "a"}, {"a:b:c", "c b a"}, {"a\rb", "b a"}, {"a:", " a"}, {":a", "a "},
  };
  for (auto& c : cases) EXPECT_EQ(ReorderStatements(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vortan
