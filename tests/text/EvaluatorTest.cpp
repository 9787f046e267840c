// The evaluator's grammar, its errors, and CALC's argument handling.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "support/Fakes.h"
#include "text/Evaluator.h"

namespace vortan {
namespace {

// Checks the evaluator by calling it directly and by running PRINT and CALC statements on a test
// host, comparing values, output text and error codes. Powers group from the right, so "2^3^2" is
// 2^9 = 512, but a leading minus binds tighter, so "-2^2" is 4. A true comparison yields -1, which
// then feeds the next one: "3>2>1" becomes -1>1, hence 0. "1E-3" gives -2, that is 1-3, although
// "1E3" is 1000.
TEST(EvaluatorTest, GrammarAndAssociativity) {
  struct {
    const char* expression;
    double value;
  } cases[] = {
      {"2+3*4", 14},   {"(2+3)*4", 20},  {"2^3^2", 512}, {"-2^2", 4},   {"2*-3", -6},
      {"2^-1", .5},    {"1<2", -1},      {"2<1", 0},     {"3=3", -1},   {"1<2<3", -1},
      {"3>2>1", 0},    {"10/4", 2.5},    {"2-5", -3},    {"", 0},       {"1+2)", 3},
      {" 1 + 2 ", 3},  {"1 2", 1},       {"3x+1", 4},    {"1E3", 1000}, {"1E-3", -2},
      {"4 apples", 4}, {"2(3)", 2},      {"7\\2", 7},    {"10-2-3", 5}, {"2*3/4", 1.5},
      {"+5", 5},       {"((((1))))", 1},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(Evaluate(c.expression), c.value) << c.expression;
}

TEST(EvaluatorTest, Errors) {
  struct {
    std::string expression;
    int code;
  } cases[] = {
      {"3+", 101},     {"*2", 101},
      {"--2", 101},    {"2<=3", 101},
      {"x", 101},      {"(1+2", 102},
      {"1/0", 11},     {"0/0", 11},
      {"1E308*10", 6}, {"(-8)^(1/3)", 5},
      {"0^-1", 11},    {std::string(100000, '('), 101},  // deep nesting must not exhaust the stack
  };
  for (auto& c : cases) {
    // Zero stands for no error, so an expression that evaluates normally fails its row.
    int code = 0;
    try {
      Evaluate(c.expression);
    } catch (const RunError& e) {
      code = e.code;
    }
    // The cut keeps the row of 100000 parentheses from flooding the failure message.
    EXPECT_EQ(code, c.code) << c.expression.substr(0, 20);
  }
}

TEST(CalcStatementTest, PushesNumberTextWithItsSignPosition) {
  struct {
    const char* statement;
    std::string output;
  } cases[] = {
      {"PRINT CALC '10/4'", " 2.5\r\n"},
      {"PRINT CALC '1/3'", " .333333333333333\r\n"},
      {"PRINT CALC '10^20'", " 1E+20\r\n"},
      {"PRINT CALC 2-5", "-3\r\n"},
      {"PRINT CALC", " 0\r\n"},
      {"PRINT EVAL 1 + 1 'x'", " 2x\r\n"},  // a non-arithmetic argument stays for PRINT
      {"PRINT WHAT '7\\2'", " 7\r\n"},
      {"PRINT DOES (1+2) * 3", " 9\r\n"},
  };
  for (auto& c : cases) {
    // A new host for each row keeps state from carrying over.
    test::TestHost t;
    EXPECT_EQ(t.Run(c.statement), c.output) << c.statement;
  }
}

TEST(CalcStatementTest, ErrorsReachTheScript) {
  // One host runs all three statements, so the later two also show that it still works after an
  // error.
  test::TestHost t;
  EXPECT_EQ(t.RunError("CALC 1/0"), 11);
  EXPECT_EQ(t.RunError("CALC ( 1 + 2"), 102);
  EXPECT_EQ(t.RunError("CALC 3 +"), 101);
}

}  // namespace
}  // namespace vortan
