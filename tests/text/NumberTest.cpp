// Number reading and number text.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "text/Number.h"

namespace vortan {
namespace {

// Checks number text, the reading of numbers from text, and rounding to 16-bit whole numbers. A
// nonnegative number starts with a blank where a minus would stand. The digit count also decides
// the form: 1.5e-8 is written out at 15 digits but becomes " 1.5E-8" at 7.
TEST(NumberTextTest, FifteenDigitFormat) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {7, " 7"},
      {-3, "-3"},
      {.5, " .5"},
      {1200, " 1200"},
      {.001, " .001"},
      {1.0 / 3, " .333333333333333"},
      {1e20, " 1E+20"},
      {2.5, " 2.5"},
      {-123.45, "-123.45"},
      {123456789012345., " 123456789012345"},
      {1e15, " 1E+15"},
      {1.5e-8, " .000000015"},
      {1.5e-16, " 1.5E-16"},
      {-1e-20, "-1E-20"},
  };
  for (auto& c : cases) EXPECT_EQ(NumberText(c.value, 15), c.text) << c.value;
}

// 16777217 has eight digits, so it is rounded to seven and takes an exponent, while 1234567 just
// fits.
TEST(NumberTextTest, SevenDigitFormat) {
  struct {
    double value;
    const char* text;
  } cases[] = {
      {1, " 1"},
      {1.0 / 3, " .3333333"},
      {16777217.0, " 1.677722E+7"},
      {1234567, " 1234567"},
      {1.5e-8, " 1.5E-8"},
      {-0.25, "-.25"},
  };
  for (auto& c : cases) EXPECT_EQ(NumberText(c.value, 7), c.text) << c.value;
}

TEST(NumberTextTest, InsertedFormDropsOnlyTheBlank) {
  EXPECT_EQ(InsertedNumberText(5), "5");
  EXPECT_EQ(InsertedNumberText(-3), "-3");
  EXPECT_EQ(InsertedNumberText(0.5), ".5");
}

// Reading stops where the number can no longer continue, so "1E" gives 1 and "- 5" gives 0.
// Hexadecimal wraps as signed 16 bits: "&HFFFF" is 65535 - 65536 = -1.
TEST(NumericValueTest, ReadsTheLongestLeadingNumber) {
  struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},    {"abc", 0},   {"  42", 42},   {"3x", 3},       {"-2.5", -2.5},
      {"+7", 7},  {".5", .5},   {"1E3", 1000},  {"1E", 1},       {"1e-2", .01},
      {"007", 7}, {"&H10", 16}, {"&HFFFF", -1}, {"&O17", 15},    {"&B101", 5},
      {"- 5", 0}, {".", 0},     {"1.2.3", 1.2}, {"12abc34", 12}, {"2D2", 200},
  };
  for (auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(WholeNumberTest, RoundsHalvesToEvenAndChecks16Bits) {
  EXPECT_EQ(WholeNumber(2.5), 2);
  EXPECT_EQ(WholeNumber(3.5), 4);
  EXPECT_EQ(WholeNumber(-2.5), -2);
  EXPECT_EQ(WholeNumber(32767), 32767);
  EXPECT_EQ(WholeNumber(-32768), -32768);
  // The first value, 32767.6, rounds to 32768, one past the upper limit.
  for (double bad : {32767.5 + 0.1, -32769.0, 1e300}) {
    // Reset for each value, so an earlier 6 cannot hide a call that raises nothing.
    int code = 0;
    try {
      WholeNumber(bad);
    } catch (const RunError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 6) << bad;
  }
}

}  // namespace
}  // namespace vortan
