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

}  // namespace

bool EvaluateCommon(const double* numbers, const char* operators, size_t count, double& result) {
  return EvaluateCommonSteps(numbers, operators, count, result);
}

namespace {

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

uint8_t FactsOfText(const Value& part) {
  const std::string& t = part.text();
  uint8_t facts = kOtherFacts;
  if (t.size() == 1 && t[0] != '\0' && std::strchr("+-*/<>=", t[0])) {
    facts = uint8_t(t[0]);
  } else if (IsPlainNumberText(t)) {
    facts = kNumberFacts;
  } else if (kExpressionChars.HoldsAll(t)) {
    facts = kExpressionFacts;
  }
  part.set_facts(facts);
  return facts;
}

bool EvaluateParts(const Value* parts, size_t count, double& result) {
  if (count > CommonShape::kMaxParts) return false;
  CommonShape shape;
  CommonShape::Bits bits;
  for (size_t k = 0; k < count; ++k) shape.Note(bits, k, parts[k], PartFacts(parts[k]));
  return shape.Evaluate(bits, count, result);
}

}  // namespace vortan
