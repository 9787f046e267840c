// A recursive-descent evaluator. Levels, loosest first: comparison, sum,
// term, power (right-associative), signed, group. Whatever follows a
// complete expression is ignored.
#include "text/Evaluator.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/Error.h"
#include "text/CharSet.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr CharSet kOperatorChars("-+*/^()<>=");

bool IsOperatorChar(char c) {
  return kOperatorChars.Has(c);
}

enum class Kind { kOperator, kNumber, kNone };

// Deep nesting of parentheses or signs would exhaust the host's stack.
constexpr int kMaxDepth = 200;

class Evaluator {
 public:
  explicit Evaluator(std::string_view text) : text_(text) {}

  double Run() {
    Next();
    return Comparison();
  }

 private:
  void Next() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ >= text_.size()) {
      token_ = {};
      kind_ = Kind::kOperator;
      return;
    }
    char c = text_[pos_];
    if (IsOperatorChar(c)) {
      token_ = text_.substr(pos_, 1);
      kind_ = Kind::kOperator;
      ++pos_;
      return;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
      size_t start = pos_;
      while (pos_ < text_.size() && text_[pos_] != ' ' && !IsOperatorChar(text_[pos_])) ++pos_;
      token_ = text_.substr(start, pos_ - start);
      kind_ = Kind::kNumber;
      return;
    }
    token_ = {};
    kind_ = Kind::kNone;
  }

  bool IsOperator(char c) const {
    return kind_ == Kind::kOperator && token_.size() == 1 && token_[0] == c;
  }

  static double Checked(double v) {
    if (std::isnan(v)) RaiseError(5, 4001);
    if (std::isinf(v)) RaiseError(6, 4002);
    return v;
  }

  double Comparison() {
    double left = Sum();
    while (IsOperator('<') || IsOperator('>') || IsOperator('=')) {
      char op = token_[0];
      Next();
      double right = Sum();
      bool holds = op == '<' ? left < right : op == '>' ? left > right : left == right;
      left = holds ? -1 : 0;
    }
    return left;
  }

  double Sum() {
    double left = Term();
    while (IsOperator('+') || IsOperator('-')) {
      char op = token_[0];
      Next();
      double right = Term();
      left = Checked(op == '+' ? left + right : left - right);
    }
    return left;
  }

  double Term() {
    double left = Power();
    while (IsOperator('*') || IsOperator('/')) {
      char op = token_[0];
      Next();
      double right = Power();
      if (op == '/' && right == 0) RaiseError(11, 4003);
      left = Checked(op == '*' ? left * right : left / right);
    }
    return left;
  }

  double Power() {
    if (++depth_ > kMaxDepth) RaiseError(101, 4004);
    double base = Signed();
    if (IsOperator('^')) {
      Next();
      double exponent = Power();
      if (base == 0 && exponent < 0) RaiseError(11, 4005);
      base = Checked(std::pow(base, exponent));
    }
    --depth_;
    return base;
  }

  double Signed() {
    bool negative = false;
    if (IsOperator('+') || IsOperator('-')) {
      negative = token_[0] == '-';
      Next();
    }
    double v = Group();
    return negative ? -v : v;
  }

  double Group() {
    if (IsOperator('(')) {
      if (++depth_ > kMaxDepth) RaiseError(101, 4006);
      Next();
      double v = Comparison();
      if (!IsOperator(')')) RaiseError(102, 4007);
      Next();
      --depth_;
      return v;
    }
    if (kind_ != Kind::kNumber) RaiseError(101, 4008);
    double v = NumericValue(token_);
    if (std::isinf(v)) RaiseError(6, 4009);
    Next();
    return v;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string_view token_;
  Kind kind_ = Kind::kNone;
  int depth_ = 0;
};

// The parts' numbers and operators, for EvaluateParts: the levels of the
// evaluator above without power, signs or groups, so every step is the
// evaluator's own in the evaluator's order.
class PartsEvaluator {
 public:
  PartsEvaluator(const double* numbers, const char* operators, size_t count)
      : numbers_(numbers), operators_(operators), count_(count) {}

  bool Run(double& result) {
    result = Comparison();
    return ok_;
  }

 private:
  bool At(char a, char b = 0, char c = 0) const {
    if (i_ >= count_) return false;
    char op = operators_[i_];
    return op == a || (b && op == b) || (c && op == c);
  }

  double Checked(double v) {
    if (std::isnan(v) || std::isinf(v)) ok_ = false;
    return v;
  }

  double Comparison() {
    double left = Sum();
    while (At('<', '>', '=')) {
      char op = operators_[i_++];
      double right = Sum();
      bool holds = op == '<' ? left < right : op == '>' ? left > right : left == right;
      left = holds ? -1 : 0;
    }
    return left;
  }

  double Sum() {
    double left = Term();
    while (At('+', '-')) {
      char op = operators_[i_++];
      double right = Term();
      left = Checked(op == '+' ? left + right : left - right);
    }
    return left;
  }

  double Term() {
    double left = numbers_[i_];
    while (At('*', '/')) {
      char op = operators_[i_++];
      double right = numbers_[i_];
      if (op == '/' && right == 0) ok_ = false;
      left = Checked(op == '*' ? left * right : left / right);
    }
    return left;
  }

  const double* numbers_;
  const char* operators_;
  size_t count_;  // operators; one number more
  size_t i_ = 0;
  bool ok_ = true;
};

// Two numbers and one operator, the commonest shape, without the levels:
// the same step PartsEvaluator takes for it.
bool OneStep(double left, char op, double right, double& result) {
  switch (op) {
    case '<':
      result = left < right ? -1 : 0;
      return true;
    case '>':
      result = left > right ? -1 : 0;
      return true;
    case '=':
      result = left == right ? -1 : 0;
      return true;
    case '+':
      result = left + right;
      break;
    case '-':
      result = left - right;
      break;
    case '*':
      result = left * right;
      break;
    default:  // '/'
      if (right == 0) return false;
      result = left / right;
      break;
  }
  return !std::isnan(result) && !std::isinf(result);
}

// A text the evaluator reads as one number token, with at most one sign
// before it (read as the signed level reads it: the same value).
bool IsPlainNumberText(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.') {
      return false;
    }
  }
  return digit;
}

}  // namespace

double Evaluate(std::string_view expression) {
  if (expression.empty()) return 0;
  return Evaluator(expression).Run();
}

namespace {

constexpr CharSet kExpressionChars("01234567890 .+-/\\*^()><=");

}  // namespace

PartShape ShapeOf(const Value& part) {
  if (part.IsPendingNumber()) return PartShape::kNumber;
  if (uint8_t known = part.facts()) return PartShape(known);
  const std::string& t = part.text();
  PartShape shape = PartShape::kOther;
  if (t.size() == 1 && t[0] != '\0' && std::strchr("+-*/<>=", t[0])) {
    shape = PartShape::kOperator;
  } else if (IsPlainNumberText(t)) {
    shape = PartShape::kNumber;
  } else if (kExpressionChars.HoldsAll(t)) {
    shape = PartShape::kExpression;
  }
  part.set_facts(uint8_t(shape));
  return shape;
}

bool EvaluateParts(const Value* parts, size_t count, double& result) {
  constexpr size_t kMaxNumbers = 32;
  if (count == 0 || count % 2 == 0 || count > 2 * kMaxNumbers - 1) return false;
  double numbers[kMaxNumbers];
  char operators[kMaxNumbers];
  for (size_t k = 0; k < count; ++k) {
    const Value& part = parts[k];
    if (k % 2 == 1) {
      if (ShapeOf(part) != PartShape::kOperator) return false;
      operators[k / 2] = part.text()[0];
      continue;
    }
    if (ShapeOf(part) != PartShape::kNumber) return false;
    double v = part.number();
    if (std::isinf(v)) return false;
    numbers[k / 2] = v;
  }
  if (count == 3) return OneStep(numbers[0], operators[0], numbers[1], result);
  return PartsEvaluator(numbers, operators, count / 2).Run(result);
}

}  // namespace vortan
