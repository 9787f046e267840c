// The numeric picture formatter shared by the USING statement and @USING:
// # digit, . point, , thousands, ** asterisk fill, $$ floating dollar,
// + and - sign positions, ^^^^ exponent, _ next character literal.
#pragma once

#include <string>
#include <string_view>

namespace vortan {

// Formats `value` with `picture`: the characters before the first numeric
// field are copied, the field is filled, and the characters after it are
// copied up to the next field or the end. A number too wide for its field
// is written whole behind a "%". Raises 5 for a picture without a numeric
// field or with more than 24 digit positions.
std::string FormatUsing(std::string_view picture, double value);

}  // namespace vortan
