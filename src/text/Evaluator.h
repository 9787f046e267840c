// The arithmetic evaluator behind CALC and @CALC: + - * / ^, the
// comparisons < > =, unary signs and parentheses, on doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/Value.h"

namespace vortan {

// Raises 101 (syntax), 102 (parenthesis), 11 (division by zero),
// 6 (overflow) and 5 (no real power).
double Evaluate(std::string_view expression);

// The common shape of an expression given in parts, as CALC takes them:
// numbers and operators of + - * / < > = alternating, a number first and
// last. Gives in `result` what Evaluate of the joined parts gives and
// returns true; returns false, having raised nothing, for any other shape
// and wherever Evaluate would raise an error.
bool EvaluateParts(const Value* parts, size_t count, double& result);

// What a part's text is to CALC, kept with the value once worked out: a
// number the evaluator reads as one token (with at most one sign), one of
// the operators above, other text made only of expression characters
// (digits, blanks and . + - / \ * ^ ( ) > < =), or anything else.
enum class PartShape : uint8_t { kNumber = 1, kOperator, kExpression, kOther };
PartShape ShapeOf(const Value& part);

}  // namespace vortan
