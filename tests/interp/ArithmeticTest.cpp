// CALC as a statement: what it gathers of the line, what it leaves, the
// expression text it keeps for CRC and its result, at the edges of the
// parts it keeps unjoined.
#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

TEST(ArithmeticTest, CalcGathersTheExpressionAndLeavesTheRest) {
  struct Case {
    const char* statement;
    const char* output;  // nullptr: the evaluator's syntax error
    const char* expression;
  };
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
  };
  for (const Case& c : cases) {
    test::TestHost t;
    if (c.output) {
      EXPECT_EQ(t.Run(c.statement), c.output) << c.statement;
    } else {
      EXPECT_EQ(t.RunError(c.statement), 101) << c.statement;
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

}  // namespace
}  // namespace vortan
