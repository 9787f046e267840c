// The fast road of CALC: numbers and single operators alternating, given
// as parts, must give exactly what the evaluator gives for the joined
// text, and must leave every other shape and every error to it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "support/Fakes.h"
#include "text/Evaluator.h"
#include "text/Number.h"
#include "text/Value.h"

namespace vortan {
namespace {

// The evaluator's verdict on the joined parts: the number text of its
// result, or the error it raised.
std::string ByEvaluator(const std::vector<Value>& parts) {
  std::string joined;
  for (const Value& p : parts) joined += p.text();
  try {
    return NumberText(Evaluate(joined), 15);
  } catch (const RunError& e) {
    return "error " + std::to_string(e.code);
  }
}

// The fast road's verdict, or "" when it declines.
std::string ByParts(const std::vector<Value>& parts) {
  double result = 0;
  if (!EvaluateParts(parts.data(), parts.size(), result)) return "";
  return NumberText(result, 15);
}

std::vector<Value> Parts(std::initializer_list<const char*> texts) {
  std::vector<Value> parts;
  for (const char* t : texts) parts.emplace_back(t);
  return parts;
}

TEST(EvaluatePartsTest, CommonShapesGiveTheEvaluatorsText) {
  std::vector<std::vector<Value>> cases = {
      Parts({"2", "+", "3", "*", "4"}),
      Parts({"10", "/", "4"}),
      Parts({"1", "/", "3"}),
      Parts({"2", "-", "5"}),
      Parts({"1", "<", "2", "<", "3"}),
      Parts({"3", ">", "2", ">", "1"}),
      Parts({"3", "=", "3"}),
      Parts({"2", "*", "-3"}),
      Parts({" 5", "-", "-5"}),
      Parts({"-5", "+", "2", "*", "3", "-", "1"}),
      Parts({"+5", "-", " 2"}),
      Parts({".5", "*", "4"}),
      Parts({"5.", "/", "2"}),
      Parts({"1.5.5", "+", "1"}),
      Parts({"0.1", "+", "0.2"}),
      Parts({"123456789012345", "+", "1"}),
      Parts({"999999999999999", "*", "10"}),
      Parts({"1", "/", "7", "*", "7"}),
      Parts({"1", "/", "1000000000000000000"}),
      Parts({"0", "-", "0"}),
      Parts({"-0", "*", "5"}),
      Parts({"10", "-", "2", "-", "3"}),
      Parts({"2", "*", "3", "/", "4"}),
      Parts({"1", "+", "2", "<", "4", "-", "1"}),
      Parts({"99999999999999999999", "*", "99999999999999999999"}),
      Parts({"7"}),
      Parts({" 0"}),
      Parts({"1", "=", "1", "=", "0"}),
      // Terms, sums and comparisons closed in every order.
      Parts({"1", "<", "2", "*", "3"}),
      Parts({"2", "*", "3", "-", "4", "/", "2", "<", "5", "+", "1", "=", "-1"}),
      Parts({"5", "-", "1", "<", "2", "-", "3", "-", "4"}),
      Parts({"8", "/", "2", "/", "2", ">", "1", "-", "1", "*", "3"}),
      Parts({"1", "-", "2", "*", "3", "*", "4", "+", "5"}),
      Parts({"3", "<", "4", ">", "-2", "=", "-1", "*", "1"}),
      Parts({"0.1", "*", "3", "-", "0.3", "+", "0.1", "/", "3"}),
      {Value::Number(7, 15), Value("+"), Value::Number(-3, 7)},
      {Value::Number(123456789012345, 15), Value("*"), Value("3")},
      {Value::Number(0.1, 15), Value("+"), Value::Number(0.2, 15)},
      {Value::Number(-0.0, 15), Value("-"), Value::Number(0, 7)},
  };
  for (const auto& parts : cases) {
    std::string expected = ByEvaluator(parts);
    std::string joined;
    for (const Value& p : parts) joined += p.text() + "|";
    EXPECT_EQ(ByParts(parts), expected) << joined;
  }
}

TEST(EvaluatePartsTest, OtherShapesAndErrorsAreLeftToTheEvaluator) {
  std::vector<std::vector<Value>> cases = {
      Parts({"1", "/", "0"}),
      Parts({"0", "/", "0"}),
      Parts({std::string("1" + std::string(300, '0')).c_str(), "*",
             std::string("1" + std::string(300, '0')).c_str()}),
      Parts({std::string("1" + std::string(400, '0')).c_str(), "+", "1"}),
      Parts({std::string("1" + std::string(400, '0')).c_str(), "<", "1"}),
      Parts({"5", "=", "1", "-", std::string("1" + std::string(400, '0')).c_str()}),
      Parts({"2", "^", "3"}),
      Parts({"(", "1", ")"}),
      Parts({"1", "+"}),
      Parts({"+", "1"}),
      Parts({"1 2", "+", "3"}),
      Parts({"", "+", "3"}),
      Parts({".", "+", "3"}),
      Parts({"-.", "+", "3"}),
      Parts({"- 5", "+", "3"}),
      Parts({"5-3", "*", "2"}),
      Parts({"7\\2", "+", "1"}),
      Parts({"1", "+ ", "2"}),
      Parts({"1", "++", "2"}),
      Parts({"1", "\\", "2"}),
      // An error in a later step, after steps that succeed.
      Parts({"1", "+", "2", "*", "3", "/", "0"}),
      Parts({"1", "<", "2", "/", "0", "+", "1"}),
      Parts({std::string("1" + std::string(200, '0')).c_str(), "*",
             std::string("1" + std::string(200, '0')).c_str(), "-", "1"}),
      Parts({"1", "-", std::string("1" + std::string(308, '0')).c_str(), "*", "10", "<", "5"}),
      {Value::Number(1e20, 15), Value("+"), Value("1")},
  };
  for (const auto& parts : cases) {
    std::string joined;
    for (const Value& p : parts) joined += p.text() + "|";
    EXPECT_EQ(ByParts(parts), "") << joined << " evaluator: " << ByEvaluator(parts);
  }
}

// Random expressions of the common shape and near it: wherever the fast
// road answers, it answers as the evaluator does.
TEST(EvaluatePartsTest, RandomExpressionsAgreeWithTheEvaluator) {
  std::mt19937 random(12345);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const char* operators[] = {"+", "-", "*", "/", "<", ">", "=", "^", "(", "+-"};
  int fast = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<Value> parts;
    int numbers = 1 + pick(8);
    for (int k = 0; k < numbers; ++k) {
      if (k > 0) parts.emplace_back(operators[pick(100) < 95 ? pick(7) : 7 + pick(3)]);
      std::string n;
      switch (pick(6)) {
        case 0:
          n = std::to_string(pick(10));
          break;
        case 1:
          n = std::to_string(pick(2000000) - 1000000);
          break;
        case 2:
          n = "." + std::to_string(pick(1000));
          break;
        case 3:
          n = std::string(size_t(pick(3)), ' ') + std::to_string(pick(100)) + "." +
              std::to_string(pick(100));
          break;
        case 4:
          parts.push_back(Value::Number(double(pick(2000000) - 1000000), pick(2) ? 7 : 15));
          continue;
        default:
          parts.push_back(Value::Number((pick(20000) - 10000) / 64.0, 15));
          continue;
      }
      parts.emplace_back(n);
    }
    std::string by_parts = ByParts(parts);
    if (by_parts.empty()) continue;
    ++fast;
    std::string joined;
    for (const Value& p : parts) joined += p.text();
    ASSERT_EQ(by_parts, ByEvaluator(parts)) << joined;
  }
  EXPECT_GT(fast, 10000);  // the common shape is taken the fast way
}

// CALC through the statement: the fast road's results are the statement's.
TEST(EvaluatePartsTest, CalcStatementResultsAreTheEvaluatorsText) {
  struct {
    const char* statement;
    const char* output;
  } cases[] = {
      {"PRINT CALC 10 / 4", " 2.5\r\n"},
      {"PRINT CALC 1 / 3", " .333333333333333\r\n"},
      {"PRINT CALC 2 - 5", "-3\r\n"},
      {"PRINT CALC 1 < 2", "-1\r\n"},
      {"SET X '-3' : PRINT CALC 2 * X", "-6\r\n"},
      {"SET X 5 : INCR X : PRINT CALC X * 2 + 1", " 13\r\n"},
      {"PRINT CALC 999999999999999 * 10", " 9.99999999999999E+15\r\n"},
  };
  for (const auto& c : cases) {
    test::TestHost t;
    EXPECT_EQ(t.Run(c.statement), c.output) << c.statement;
  }
}

// A part's shape is kept with its value: asked again it is the same, and
// a value made a number in place is asked afresh.
TEST(EvaluatePartsTest, PartShapesFollowTheText) {
  struct Case {
    const char* text;
    PartShape shape;
  };
  const Case cases[] = {
      {"12", PartShape::kNumber},      {" -1.5", PartShape::kNumber},
      {"+", PartShape::kOperator},     {"=", PartShape::kOperator},
      {"^", PartShape::kExpression},   {"(", PartShape::kExpression},
      {"1+2", PartShape::kExpression}, {"\\", PartShape::kExpression},
      {"", PartShape::kExpression},    {"x", PartShape::kOther},
      {"1e5", PartShape::kOther},
  };
  for (const Case& c : cases) {
    Value v(c.text);
    EXPECT_EQ(ShapeOf(v), c.shape) << c.text;
    EXPECT_EQ(ShapeOf(v), c.shape) << c.text;
  }
  Value v("abc");
  EXPECT_EQ(ShapeOf(v), PartShape::kOther);
  v.SetNumber(-7, 7);
  EXPECT_EQ(ShapeOf(v), PartShape::kNumber);
  EXPECT_EQ(v.text(), "-7");
  EXPECT_EQ(ShapeOf(v), PartShape::kNumber);
  v.SetNumber(.25, 7);
  EXPECT_EQ(ShapeOf(v), PartShape::kNumber);
  Value op("*");
  EXPECT_EQ(ShapeOf(op), PartShape::kOperator);
  op.SetNumber(1e20, 15);  // written with an exponent: no longer one token
  EXPECT_EQ(op.text(), " 1E+20");
  EXPECT_EQ(ShapeOf(op), PartShape::kOther);
}

}  // namespace
}  // namespace vortan
