// The arithmetic evaluator behind CALC and @CALC: + - * / ^, the
// comparisons < > =, unary signs and parentheses, on doubles.
#pragma once

#include <cassert>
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
// The byte kept in the value's facts: the shape, except that an operator
// keeps its own character (each above the shapes' codes), so that CALC
// reads it without going to the text.
constexpr uint8_t kNumberFacts = uint8_t(PartShape::kNumber);
constexpr uint8_t kExpressionFacts = uint8_t(PartShape::kExpression);
constexpr uint8_t kOtherFacts = uint8_t(PartShape::kOther);
inline bool IsOperatorFacts(uint8_t facts) {
  return facts > kOtherFacts;
}
// Works the facts out from the text and keeps them with the value (the
// empty value keeps none).
uint8_t FactsOfText(const Value& part);
// The facts of a part; a pending number is a number.
inline uint8_t PartFacts(const Value& part) {
  if (uint8_t known = part.facts()) return known;
  if (part.IsPendingNumber()) return kNumberFacts;
  return FactsOfText(part);
}
inline PartShape ShapeOf(const Value& part) {
  uint8_t facts = PartFacts(part);
  return IsOperatorFacts(facts) ? PartShape::kOperator : PartShape(facts);
}

// The common shape's steps past the first: numbers[0, count] and
// operators[0, count), as the evaluator takes them: the levels of the
// evaluator without power, signs or groups, in one pass that takes every
// step the evaluator takes, in its order. A term is closed by an operator
// of the sum or comparison level, a sum by a comparison or the end. False
// wherever the evaluator would raise an error.
[[gnu::always_inline]] inline bool EvaluateCommonSteps(const double* numbers, const char* operators,
                                                       size_t count, double& result) {
  double comparison = 0;
  char comparison_op = 0;  // none yet: the first sum is the left side
  double sum = 0;
  char sum_op = 0;  // none yet: the first term is the sum
  double term = numbers[0];
  // The end is a step with no operator; with a count known where this is
  // inlined, the steps are laid out one by one.
#pragma GCC unroll 8
  for (size_t i = 0; i <= count; ++i) {
    char op = i < count ? operators[i] : 0;
    if (op == '*' || op == '/') {
      double right = numbers[i + 1];
      if (op == '/') {
        if (right == 0) return false;
        term /= right;
      } else {
        term *= right;
      }
      if (!std::isfinite(term)) return false;
      continue;
    }
    if (sum_op) {
      sum = sum_op == '+' ? sum + term : sum - term;
      if (!std::isfinite(sum)) return false;
    } else {
      sum = term;
    }
    if (op == '+' || op == '-') {
      sum_op = op;
      term = numbers[i + 1];
      continue;
    }
    if (comparison_op) {
      bool holds = comparison_op == '<'   ? comparison < sum
                   : comparison_op == '>' ? comparison > sum
                                          : comparison == sum;
      comparison = holds ? -1 : 0;
    } else {
      comparison = sum;
    }
    if (!op) break;
    comparison_op = op;
    sum_op = 0;
    term = numbers[i + 1];
  }
  result = comparison;
  return true;
}
bool EvaluateCommon(const double* numbers, const char* operators, size_t count, double& result);
// The same for a count known where it is used, the steps laid out one by
// one.
template <size_t kSteps>
[[gnu::always_inline]] inline bool EvaluateSteps(const double* numbers, const char* operators,
                                                 double& result);

// The common shape of an expression given in parts, as CALC takes them:
// numbers and operators alternating, a number first and last. The parts
// are noted one by one, part k as the k-th, each number and operator in
// the shape and which kind each part was in the bits beside it (kept
// apart, so that they stay in registers while a statement gathers);
// Evaluate then gives in `result` what Evaluate of the joined parts gives
// and returns true, or returns false, having raised nothing, for any other
// shape and wherever Evaluate would raise an error.
class CommonShape {
 public:
  static constexpr size_t kMaxParts = 63;

  struct Bits {
    uint64_t numbers = 0;  // by part; kInfinite: one of them is infinite
    uint64_t operators = 0;
  };

  // Part k with its facts (PartFacts).
  void Note(Bits& bits, size_t k, const Value& part, uint8_t facts) {
    if (IsOperatorFacts(facts)) {
      NoteOperator(bits, k, char(facts));
    } else if (facts == kNumberFacts) {
      NoteNumber(bits, k, part.number());
    }
  }
  // Part k, a number.
  void NoteNumber(Bits& bits, size_t k, double v) {
    NoteWhole(bits, k, v);
    // An infinite number is the evaluator's overflow: no common shape.
    if (std::isinf(v)) bits.numbers |= kInfinite;
  }
  // Part k, a number computed and whole (never infinite).
  void NoteWhole(Bits& bits, size_t k, double v) {
    assert(k < kMaxParts);
    numbers_[k >> 1] = v;
    bits.numbers |= uint64_t(1) << k;
  }
  // Part k, an operator.
  void NoteOperator(Bits& bits, size_t k, char c) {
    assert(k < kMaxParts);
    operators_[k >> 1] = c;
    bits.operators |= uint64_t(1) << k;
  }
  // The expression is parts[0, count).
  bool Evaluate(const Bits& bits, size_t count, double& result) const {
    assert(count <= kMaxParts);
    // Numbers at the even places, operators at the odd ones, and no part
    // of another shape.
    uint64_t all = (uint64_t(1) << count) - 1;
    if (!(count & 1) || bits.numbers != (all & kEven) || bits.operators != (all & ~kEven))
      return false;
    if (count == 3) return OneStep(numbers_[0], operators_[0], numbers_[1], result);
    return EvaluateCommon(numbers_, operators_, count / 2, result);
  }

  // Two numbers and one operator, the commonest shape, without the levels.
  static bool OneStep(double left, char op, double right, double& result) {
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
    return std::isfinite(result);  // the evaluator's overflow, or no number
  }

 private:
  static constexpr uint64_t kEven = 0x5555555555555555;
  static constexpr uint64_t kInfinite = uint64_t(1) << 63;  // above every part's bit

  double numbers_[(kMaxParts + 1) / 2];
  char operators_[(kMaxParts + 1) / 2];
};

template <size_t kSteps>
inline bool EvaluateSteps(const double* numbers, const char* operators, double& result) {
  if constexpr (kSteps == 0) {
    result = numbers[0];
    return true;
  } else if constexpr (kSteps == 1) {
    return CommonShape::OneStep(numbers[0], operators[0], numbers[1], result);
  } else {
    return EvaluateCommonSteps(numbers, operators, kSteps, result);
  }
}

// The same for parts[0, count) at once.
bool EvaluateParts(const Value* parts, size_t count, double& result);

}  // namespace vortan
