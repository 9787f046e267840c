// Shared values: a computed number's text, made when read, is the number
// text; its number is what reading that text gives; copies share.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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

// Records are reused once given back: a new value never sees the number,
// the shape byte or the text of the one that held its record before.
TEST(ValueTest, AReusedRecordStartsAfresh) {
  for (int round = 0; round < 3; ++round) {
    {
      Value old("12");
      EXPECT_EQ(old.number(), 12);  // read: the record keeps the number
      old.set_facts(9);
      Value computed = Value::Number(.25, 7);
      EXPECT_EQ(computed.number(), .25);
      Value long_text(std::string(300, 'q'));
    }
    Value text("abc");
    EXPECT_EQ(text.number(), 0);
    EXPECT_EQ(text.facts(), 0);
    Value view(std::string_view("7x"));
    EXPECT_EQ(view.text(), "7x");
    EXPECT_EQ(view.number(), 7);
    Value number = Value::Number(1. / 3, 15);
    EXPECT_EQ(number.text(), NumberText(1. / 3, 15));
    Value counter("5");
    counter.SetNumber(6, 7);
    EXPECT_EQ(counter.text(), " 6");
    EXPECT_TRUE(Value(std::string_view()).empty());
  }
}

// The part a value keeps: the same value when it is the whole text, cut
// in place when nothing shares the record, a copy of its own otherwise.
TEST(ValueTest, KeepPartCutsOnlyWhatNoOneElseHolds) {
  struct Case {
    Value value;
    size_t pos, count;
    std::string part;
  } cases[] = {
      {Value("ABCDEF"), 0, 3, "ABC"},
      {Value("ABCDEF"), 3, 99, "DEF"},
      {Value("ABCDEF"), 1, 3, "BCD"},
      {Value("ABCDEF"), 0, 6, "ABCDEF"},
      {Value("ABCDEF"), 0, std::string::npos, "ABCDEF"},
      {Value("ABCDEF"), 6, 1, ""},
      {Value("ABCDEF"), 9, 1, ""},
      {Value("ABCDEF"), 2, 0, ""},
      {Value(), 0, 5, ""},
      {Value(std::string(40, 'z') + "tail"), 40, 4, "tail"},
      {Value::Number(-1234, 7), 0, 3, "-12"},
      {Value::Number(-1234, 7), 1, 9, "1234"},
      {Value::Number(.5, 7), 0, 9, NumberText(.5, 7)},
  };
  for (Case& c : cases) {
    std::string before = c.value.text();
    double number = c.value.number();
    // The part made of a copy is the whole value itself, or a record of its
    // own: the value it is made of stays as it was.
    Value part = Value::PartOf(c.value, c.pos, c.count);
    EXPECT_EQ(part.text(), c.part) << before << " " << c.pos;
    EXPECT_EQ(part.number(), NumericValue(c.part)) << before << " " << c.pos;
    EXPECT_EQ(part.SharesWith(c.value), !before.empty() && c.part == before) << before;
    EXPECT_EQ(c.value.text(), before);
    part.clear();
    Value shared = c.value;
    Value kept = c.value;
    shared.KeepPart(c.pos, c.count);  // the record is held three times
    EXPECT_EQ(shared.text(), c.part) << before << " " << c.pos;
    EXPECT_EQ(shared.number(), NumericValue(c.part)) << before << " " << c.pos;
    EXPECT_EQ(kept.text(), before);
    EXPECT_EQ(kept.number(), number);
    if (c.part == before) {
      EXPECT_TRUE(shared == kept);
    }
    kept.clear();
    c.value.KeepPart(c.pos, c.count);  // now alone
    EXPECT_EQ(c.value.text(), c.part) << before << " " << c.pos;
    EXPECT_EQ(c.value.number(), NumericValue(c.part)) << before << " " << c.pos;
    EXPECT_EQ(c.value.empty(), c.part.empty());
  }
  Value alone("ABCDEF");
  const std::string* record = &alone.text();
  alone.KeepPart(1, 2);
  EXPECT_EQ(&alone.text(), record);  // cut where it was
}

// A piece is appended in place only to a text no one else holds: every
// other holder keeps the value it had, and the number read before is not
// read again from the old text.
TEST(ValueTest, AppendInPlaceOnlyToATextNoOneElseHolds) {
  Value alone("12");
  EXPECT_EQ(alone.number(), 12);
  EXPECT_TRUE(alone.AppendInPlace(Value("3")));
  EXPECT_EQ(alone.text(), "123");
  EXPECT_EQ(alone.number(), 123);
  EXPECT_TRUE(alone.AppendInPlace(Value::Number(-4, 7)));  // a pending number as its text
  EXPECT_EQ(alone.text(), "123-4");
  EXPECT_TRUE(alone.AppendInPlace(Value()));
  EXPECT_EQ(alone.text(), "123-4");

  Value shared("ab");
  Value other = shared;
  EXPECT_FALSE(shared.AppendInPlace(Value("c")));
  EXPECT_EQ(shared.text(), "ab");
  EXPECT_EQ(other.text(), "ab");

  Value pending = Value::Number(7, 7);
  EXPECT_FALSE(pending.AppendInPlace(Value("x")));
  Value empty;
  EXPECT_FALSE(empty.AppendInPlace(Value("x")));
  EXPECT_TRUE(empty.empty());
  Value self("s");
  EXPECT_FALSE(self.AppendInPlace(self));
  EXPECT_EQ(self.text(), "s");
}

// Values made on one thread and let go on another, and threads that end
// with records kept: each value reads as it was made, and nothing leaks.
TEST(ValueTest, ValuesCrossThreadsAndThreadsEndWithRecordsKept) {
  std::vector<Value> made(200);
  std::thread maker([&] {
    for (size_t k = 0; k < made.size(); ++k) made[k] = Value("v" + std::to_string(k));
    for (int k = 0; k < 1000; ++k) Value dropped(std::to_string(k));
  });
  maker.join();
  std::vector<std::thread> droppers;
  for (int part = 0; part < 4; ++part) {
    droppers.emplace_back([&made, part] {
      for (size_t k = size_t(part); k < made.size(); k += 4) {
        EXPECT_EQ(made[k].text(), "v" + std::to_string(k));
        made[k].clear();  // given back on this thread
        Value mine("w" + std::to_string(k));
        EXPECT_EQ(mine.text(), "w" + std::to_string(k));
      }
    });
  }
  for (std::thread& t : droppers) t.join();
  for (const Value& v : made) EXPECT_TRUE(v.empty());
  Value here("after");
  EXPECT_EQ(here.text(), "after");
}

}  // namespace
}  // namespace vortan
