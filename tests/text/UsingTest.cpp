// The numeric picture formatter of USING and @USING.
#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "text/Using.h"

namespace vortan {
namespace {

TEST(UsingTest, Pictures) {
  struct {
    const char* picture;
    double value;
    std::string expected;
  } cases[] = {
      // Digit positions and the point.
      {"###.##", 3.14159, "  3.14"},
      {"###", 42, " 42"},
      {"###", 2.5, "  3"},  // half away from zero
      {"#.##", 0.125, "0.13"},
      {"##.##", 0.5, " 0.50"},
      {".##", 0.5, ".50"},
      {"#", 0, "0"},
      {"###.##", -3.14159, " -3.14"},
      {"###", -12, "-12"},
      {"#.##", -0.5, "-.50"},  // the zero gives way to the sign
      {"#.##", -0.001, "0.00"},
      // Too wide: "%" and the whole number.
      {"###", 1234, "%1234"},
      {"#.#", 9.96, "%10.0"},
      {".##", 1.5, "%1.50"},
      // Thousands.
      {"#,###", 1234, "1,234"},
      {"##,###.##", 1234.5, " 1,234.50"},
      {"#,###,###", 1234567, "1,234,567"},
      {"#,###", 12, "   12"},
      // Asterisk fill and the floating dollar sign.
      {"**###", 12, "***12"},
      {"**#.##", 1.5, "**1.50"},
      {"$$###.##", 12.3, "  $12.30"},
      {"$$###.##", -12.3, " -$12.30"},
      {"**$##.##", 1.23, "***$1.23"},
      // Sign positions.
      {"+###", 5, "  +5"},
      {"+###", -5, "  -5"},
      {"###+", 5, "  5+"},
      {"###+", -5, "  5-"},
      {"###-", 5, "  5 "},
      {"###-", -5, "  5-"},
      {"+.##", 0.25, "+.25"},
      // Exponent.
      {"##.##^^^^", 234.56, " 2.35E+02"},
      {"##.##^^^^", -234.56, "-2.35E+02"},
      {"##.##^^^^", 0.000123, " 1.23E-04"},
      {"###.#^^^^", 1234.5, " 12.3E+02"},
      {"+#.##^^^^", 5, "+5.00E+00"},
      {"##.##^^^^^", 1.5e100, " 1.50E+100"},
      {"##.##^^^^", 0, " 0.00E+00"},
      {"##.##^^^^", 9.999, " 1.00E+01"},
      // Literals around the field; "_" makes the next character literal.
      {"Total: ###.## EUR", 5, "Total:   5.00 EUR"},
      {"_###", 5, "# 5"},
      {"$###", 5, "$  5"},
      {"*###", 5, "*  5"},
      {"__##", 5, "_ 5"},
      {"##_%", 5, " 5%"},
      {"###.##  ###", 1, "  1.00  "},  // stops before the next field
      {"-###", 5, "-  5"},
  };
  for (auto& c : cases)
    EXPECT_EQ(FormatUsing(c.picture, c.value), c.expected) << c.picture << " " << c.value;
}

TEST(UsingTest, HugeValuesOverflowTheField) {
  std::string out = FormatUsing("###", 1e300);
  EXPECT_EQ(out[0], '%');
  EXPECT_EQ(out.size(), 302u);
}

TEST(UsingTest, UnusablePicturesAreError5) {
  for (const char* picture :
       {"", "abc", "$", "*", "+", "_#", "^^^^", ".", "#########################"}) {
    try {
      FormatUsing(picture, 1);
      ADD_FAILURE() << picture;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, 5) << picture;
    }
  }
  EXPECT_NO_THROW(FormatUsing("########################", 1));  // 24 positions
}

}  // namespace
}  // namespace vortan
