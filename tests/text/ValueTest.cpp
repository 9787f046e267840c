// Shared values: a computed number's text, made when read, is the number
// text; its number is what reading that text gives; copies share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/Number.h"
#include "text/Value.h"

namespace vortan {
namespace {

TEST(ValueTest, ComputedNumberReadsAsItsNumberText) {
  const double numbers[] = {0,           -0.0,     1,
                            -1,          7,        12345,
                            999999,      9999999,  1e7,
                            -1e7,        12345678, 1e14,
                            1e15,        -1e15,    1e16,
                            .5,          -.5,      1. / 3,
                            2. / 3,      1e-7,     1e20,
                            1.5e-8,      0.1,      123.45,
                            1e300,       -1e300,   std::numeric_limits<double>::infinity(),
                            std::nan("")};
  for (double x : numbers) {
    for (int digits : {7, 15}) {
      Value v = Value::Number(x, digits);
      std::string text = NumberText(x, digits);
      EXPECT_EQ(v.number(), NumericValue(text)) << x << " " << digits;
      EXPECT_EQ(v.text(), text) << x << " " << digits;
      EXPECT_EQ(Value::Number(x, digits).size(), text.size());
    }
  }
}

TEST(ValueTest, CopiesShareAndTakingLeavesTheOtherCopy) {
  Value a(std::string(2000, 'x'));
  Value b = a;
  EXPECT_EQ(&a.text(), &b.text());  // one text, two references
  std::string taken = b.TakeText();
  EXPECT_EQ(taken.size(), 2000u);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.text().size(), 2000u);
  EXPECT_EQ(a.TakeText().size(), 2000u);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(Value(" 12").number(), 12);
  EXPECT_TRUE(Value("&").Is('&'));
  EXPECT_FALSE(Value::Number(5, 7).Is('5'));  // never an operator word
  EXPECT_TRUE(Value("").empty());
}

}  // namespace
}  // namespace vortan
