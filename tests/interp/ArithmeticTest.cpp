// CALC as a statement: what it gathers of the line, what it leaves, the
// expression text it keeps for CRC and its result, at the edges of the
// parts it keeps unjoined.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host/Host.h"
#include "platform/Error.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"
#include "text/CharSet.h"
#include "text/Evaluator.h"
#include "text/Number.h"

namespace vortan {
namespace {

TEST(ArithmeticTest, CalcGathersTheExpressionAndLeavesTheRest) {
  struct Case {
    std::string statement;
    const char* output;  // nullptr: the evaluator raises `error`
    std::string expression;
    int error = 101;
  };
  const std::string huge = "'1" + std::string(400, '0') + "'";
  const Case cases[] = {
      // Fifteen parts are kept as parts; the word after them is left.
      {"PRINT CALC 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 'x'", " 36x\r\n", "1+2+3+4+5+6+7+8"},
      {"PRINT CALC 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 - 'x'", nullptr, "1+2+3+4+5+6+7+8-"},
      {"PRINT CALC 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 * 2 'x'", " 44x\r\n", "1+2+3+4+5+6+7+8*2"},
      {"PRINT CALC 2 * 3 'x' 4", " 6x4\r\n", "2*3"},
      {"PRINT CALC 'x' 4", " 0x4\r\n", ""},
      // An empty argument is a 0.
      {"SET E '' : PRINT CALC E + 1", " 1\r\n", "0+1"},
      {"SET E '' : PRINT CALC 1 + E * 3 + 2 + 3 + 4 + 5 + 6 + 7", " 28\r\n", "1+0*3+2+3+4+5+6+7"},
      // Numbers a statement computed are written as their texts.
      {"SET I 4 : INCR I : SET J '-2' : INCR J : PRINT CALC I * J - I", "-10\r\n", " 5*-1- 5"},
      {"SET I 1 : DECR I : PRINT CALC I < I", " 0\r\n", " 0< 0"},
      // The errors of the common shape are the evaluator's, after the text
      // is kept.
      {"PRINT CALC 6 / 0", nullptr, "6/0", 11},
      {"PRINT CALC 1 + 2 * 3 - 4 / 0", nullptr, "1+2*3-4/0", 11},
      {"PRINT CALC " + huge + " < 1", nullptr, huge.substr(1, 401) + "<1", 6},
      {"SET I 0 : INCR I : PRINT CALC 5 = I - " + huge, nullptr, "5= 1-" + huge.substr(1, 401), 6},
      // An operator's shape is kept with its value; a value made a number in
      // place is looked at afresh.
      {"SET O '*' : SET T CALC 4 O 2 : SET O CALC 2 + 3 : PRINT T CALC 4 O 1", " 8 4\r\n", "4 51"},
      {"SET O '-' : SET T CALC 4 O 2 : PRINT T CALC O 2", " 2-2\r\n", "-2"},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    if (c.output) {
      EXPECT_EQ(t.Run(c.statement), c.output) << c.statement;
    } else {
      EXPECT_EQ(t.RunError(c.statement), c.error) << c.statement;
    }
    EXPECT_EQ(t.host().at.expression_text, c.expression) << c.statement;
  }
}

// A counter stepped after a CALC read it keeps stepping, and the CALC's
// text stays the one it read.
TEST(ArithmeticTest, ExpressionTextOutlivesTheCountersItRead) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET I 0 : SET T 0 : DO : INCR I : SET T CALC T + I * 2 - 1 : WHILE CALC I < 5 : "
                  "PRINT T I"),
            " 25 5\r\n");
  EXPECT_EQ(t.host().at.expression_text, " 5<5");
}

// A CALC in a procedure body that a CALC's argument runs: the inner one
// evaluates its own parts, and the outer one's expression is the text.
TEST(ArithmeticTest, CalcRunByAFetchedArgumentKeepsItsOwnParts) {
  test::TestHost t;
  std::string body = "CALC 2 * 3";
  TokenizeLine(t.host(), body);
  t.host().variables.Set("B", body);
  // The body leaves " 6" behind the empty value its fetch gives.
  EXPECT_EQ(t.Run("PRINT CALC 1 + B 'x'"), " 1x\r\n");
  EXPECT_EQ(t.host().at.expression_text, "1+0 6");
  EXPECT_EQ(t.Run("PRINT CALC 4 - 1 : PRINT CALC B 'y'"), " 3\r\n 0y\r\n");
  EXPECT_EQ(t.host().at.expression_text, "0 6");
}

// Parts of every kind, as variables and as literal words, through the
// statement: what CALC gathers, the text it keeps and its result or error
// are the evaluator's on the joined texts, on both sides of the parts it
// keeps unjoined.
TEST(ArithmeticTest, CalcOfAnyPartsIsTheEvaluatorOnTheirText) {
  std::mt19937 random(4711);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const char* texts[] = {"+",  "-",    "*",  "/",     "<",
                         ">",  "=",    "^",  "(",     ")",
                         "7",  " 12",  "-3", ".5",    "0",
                         "",   "1 2",  "x",  "2.5.1", "(1+2",
                         "3)", "7\\2", "+-", "-.",    "99999999999999999999"};
  constexpr CharSet kExpressionChars("01234567890 .+-/\\*^()><=");
  constexpr CharSet kWordChars("0123456789()<>+-*/=");
  test::TestHost t;
  int fast = 0;
  for (int round = 0; round < 3000; ++round) {
    int count = 1 + pick(19);
    bool common_like = pick(2);  // numbers and operators alternating, mostly
    std::string statement = "SET R CALC";
    std::string joined;
    bool taken = true;  // CALC still takes the parts
    for (int k = 0; k < count; ++k) {
      Value part;
      if (common_like && pick(10) > 0) {
        part = k % 2     ? Value(texts[pick(7)])
               : pick(2) ? Value::Number(double(pick(2000) - 1000), 15)
                         : Value(texts[10 + pick(5)]);
      } else {
        part = pick(3) ? Value(texts[pick(int(std::size(texts)))])
                       : Value::Number(pick(400) / 8.0 - 20, pick(2) ? 7 : 15);
      }
      std::string text;
      part.AppendText(text);  // a computed number stays one
      bool word = !text.empty() && kWordChars.HoldsAll(text) && pick(2);
      if (word) {
        statement += " " + text;  // a literal word, pushed as it is written
      } else {
        std::string name = "P" + std::to_string(k);
        t.host().variables.Set(name, part);
        statement += " " + name;
      }
      if (taken && !kExpressionChars.HoldsAll(text)) taken = false;
      if (taken) joined += text.empty() ? "0" : text;
    }
    std::string expected;
    try {
      expected = NumberText(Evaluate(joined), 15);
      ++fast;
    } catch (const RunError& e) {
      expected = "error " + std::to_string(e.code);
    }
    t.Run("SET R 'none'");
    int error = t.RunError(statement);
    std::string got = error ? "error " + std::to_string(error) : t.Variable("R");
    ASSERT_EQ(got, expected) << statement << " on [" << joined << "]";
    ASSERT_EQ(t.host().at.expression_text, joined) << statement;
  }
  EXPECT_GT(fast, 1000);
}

}  // namespace
}  // namespace vortan
