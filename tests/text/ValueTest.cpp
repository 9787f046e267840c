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

// A value made a number in place reads as Number would give it, and a copy
// taken before keeps what it had, whatever either held.
TEST(ValueTest, SetNumberLeavesEveryOtherHolderItsValue) {
  struct Case {
    Value start;
    double number;
    int digits;
  };
  Case cases[] = {
      {Value("old text"), 6, 7}, {Value::Number(5, 7), 6, 7},          {Value::Number(5, 7), .5, 7},
      {Value("x"), 1. / 3, 15},  {Value(std::string(40, 'y')), -2, 7}, {Value(), 12345678, 7},
  };
  for (Case& c : cases) {
    std::string before = c.start.text();
    Value alone = c.start;
    Value shared = c.start;
    Value copy = shared;
    c.start.clear();
    alone.SetNumber(c.number, c.digits);  // shared with `shared` and `copy`
    EXPECT_EQ(alone.text(), NumberText(c.number, c.digits)) << before;
    EXPECT_EQ(shared.text(), before);
    copy.clear();
    shared.SetNumber(c.number, c.digits);  // nothing else holds it now
    EXPECT_EQ(shared.text(), NumberText(c.number, c.digits)) << before;
    EXPECT_EQ(shared.number(), NumericValue(NumberText(c.number, c.digits))) << before;
  }
}

}  // namespace
}  // namespace vortan
