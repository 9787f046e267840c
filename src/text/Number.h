// The number reader and the number text format: how every statement reads
// a number from a text and writes one back.
#pragma once

#include <string>
#include <string_view>

namespace vortan {

// Leading blanks skipped, the longest leading decimal number read (sign,
// digits, point, exponent; &H, &O and &B prefixes); no number gives 0.
double NumericValue(std::string_view text);

// A number with `digits` significant digits (15 for evaluator results, 7
// for single-precision and whole-number results), sign position first: a
// blank for zero and positive values, "-" for negative ones.
std::string NumberText(double value, int digits = 15);

// The same without the sign position, as inserted into text: " 5" -> "5",
// "-3" stays "-3".
std::string InsertedNumberText(double value, int digits = 15);

// Rounds to the nearest integer, halves to even; raises 6 "OverFlow" when
// the result does not fit in 16 bits.
int WholeNumber(double value);
int WholeArgument(std::string_view text);

// Single-precision arithmetic result as number text of 7 digits.
std::string SingleText(double value);
// The single-precision number that text names; raises 6 "OverFlow" when
// it does not fit.
double SingleNumber(double value);

}  // namespace vortan
