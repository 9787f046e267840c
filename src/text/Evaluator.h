// The arithmetic evaluator behind CALC and @CALC: + - * / ^, the
// comparisons < > =, unary signs and parentheses, on doubles.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/Value.h"

namespace vortan {

// Raises 101 (syntax), 102 (parenthesis), 11 (division by zero),
// 6 (overflow) and 5 (no real power).
double Evaluate(std::string_view expression);

// What a part's text is to CALC, kept with the value once worked out: a
// number the evaluator reads as one token (with at most one sign), one of
// the operators + - * / < > =, other text made only of expression
// characters (digits, blanks and . + - / \ * ^ ( ) > < =), or anything
// else.
enum class PartShape : uint8_t { kNumber = 1, kOperator, kExpression, kOther };
// Works the shape out from the text and keeps it with the value.
PartShape ShapeOfText(const Value& part);
inline PartShape ShapeOf(const Value& part) {
  if (part.IsPendingNumber()) return PartShape::kNumber;
  if (uint8_t known = part.facts()) return PartShape(known);
  return ShapeOfText(part);
}

// The common shape of an expression given in parts, as CALC takes them:
// numbers and operators alternating, a number first and last. The parts
// are added one by one with their shapes; Evaluate then gives in `result`
// what Evaluate of the joined parts gives and returns true, or returns
// false, having raised nothing, for any other shape and wherever Evaluate
// would raise an error.
class CommonShape {
 public:
  static constexpr size_t kMaxNumbers = 32;

  void Add(const Value& part, PartShape shape) {
    if (shape == PartShape::kNumber) {
      AddNumber(part.number());
    } else if (shape == PartShape::kOperator) {
      AddOperator(part.text()[0]);
    } else {
      common_ = false;
    }
  }
  // A part of shape kNumber, by its number.
  void AddNumber(double v) {
    size_t k = count_++;
    if (k & 1 || k >= 2 * kMaxNumbers) common_ = false;
    if (std::isinf(v)) common_ = false;  // the evaluator's overflow
    if (common_) numbers_[k >> 1] = v;
  }
  // A part of shape kOperator, by its character.
  void AddOperator(char c) {
    size_t k = count_++;
    if (!(k & 1)) common_ = false;
    if (common_) operators_[k >> 1] = c;
  }
  bool Evaluate(double& result) const;

 private:
  double numbers_[kMaxNumbers];
  char operators_[kMaxNumbers];
  size_t count_ = 0;
  bool common_ = true;
};

// The same for parts[0, count) at once.
bool EvaluateParts(const Value* parts, size_t count, double& result);

}  // namespace vortan
