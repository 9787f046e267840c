// The arithmetic evaluator behind CALC and @CALC: + - * / ^, the
// comparisons < > =, unary signs and parentheses, on doubles.
#pragma once

#include <string_view>

namespace vortan {

// Raises 101 (syntax), 102 (parenthesis), 11 (division by zero),
// 6 (overflow) and 5 (no real power).
double Evaluate(std::string_view expression);

}  // namespace vortan
