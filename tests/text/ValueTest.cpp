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

// Every way of reading a value gives the same text, whether it is a text,
// a computed number read or not yet read, or a copy of one.
TEST(ValueTest, EveryReadingOfAValueGivesItsText) {
  struct Case {
    Value value;
    std::string text;
  };
  Case cases[] = {
      {Value::Number(0, 7), " 0"},
      {Value::Number(-0.0, 15), " 0"},
      {Value::Number(-42, 7), "-42"},
      {Value::Number(1234567, 7), " 1234567"},
      {Value::Number(99999999999999, 15), " 99999999999999"},
      {Value::Number(.5, 7), NumberText(.5, 7)},
      {Value::Number(1e7, 7), NumberText(1e7, 7)},
      {Value("abc"), "abc"},
      {Value(), ""},
  };
  for (Case& c : cases) {
    Value copy = c.value;
    std::string appended = "x";
    copy.AppendText(appended);
    EXPECT_EQ(appended, "x" + c.text);
    EXPECT_EQ(copy.number(), NumericValue(c.text)) << c.text;
    EXPECT_TRUE(copy == Value(c.text)) << c.text;
    EXPECT_TRUE(Value(c.text) == copy) << c.text;
    EXPECT_EQ(copy.text(), c.text);
    EXPECT_EQ(copy.empty(), c.text.empty());
    Value taken = c.value;
    EXPECT_EQ(taken.TakeText(), c.text);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(taken.number(), 0);
    EXPECT_EQ(c.value.text(), c.text);  // the original is untouched
  }
  EXPECT_TRUE(Value::Number(3, 7) == Value::Number(3, 15));
  EXPECT_FALSE(Value::Number(3, 7) == Value::Number(-3, 7));
}

// A variable given a computed number keeps it in its own record when it
// has one nobody shares; every copy taken earlier keeps its value.
TEST(ValueTest, StoreReusesAnUnsharedRecordAndSparesEveryCopy) {
  Value variable("old");
  const std::string* record = &variable.text();
  variable.Store(Value::Number(7, 7));
  EXPECT_EQ(&variable.text(), record);  // the same record, text made again
  EXPECT_EQ(variable.text(), " 7");

  Value copy = variable;
  variable.Store(Value::Number(8, 7));
  EXPECT_EQ(copy.text(), " 7");
  EXPECT_EQ(variable.text(), " 8");
  EXPECT_EQ(variable.number(), 8);

  Value fresh;
  fresh.Store(Value::Number(-5, 15));
  Value shared = fresh;
  EXPECT_EQ(&shared.text(), &fresh.text());  // a kept number is a shared record
  fresh.Store(Value("text"));
  EXPECT_EQ(fresh.text(), "text");
  EXPECT_EQ(shared.text(), "-5");
}

}  // namespace
}  // namespace vortan
