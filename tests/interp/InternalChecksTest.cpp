// The debug build's checks on the argument list and the variable index:
// state broken behind their backs stops the host at the next use, where a
// release build would read past a bound or trust a stale slot.
#include <gtest/gtest.h>

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

class InternalChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kChecked) GTEST_SKIP() << "a release build carries no internal checks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(InternalChecksTest, ArgumentCountOutsideTheList) {
  for (int count : {-1, ArgumentList::kMax + 1}) {
    EXPECT_DEATH(
        {
          test::TestHost t;
          t.host().interp.args.count = count;
          FetchArgument(t.host());
        },
        "a.count")
        << count;
    EXPECT_DEATH(
        {
          test::TestHost t;
          t.host().interp.args.count = count;
          NextArgumentWord(t.host());
        },
        "a.count")
        << count;
  }
  EXPECT_DEATH(
      {
        test::TestHost t;
        t.host().interp.args.count = -1;
        PushArgument(t.host(), "x");
      },
      "a.count");
}

TEST_F(InternalChecksTest, VariableIndexOutOfStepWithTheSlots) {
  // A slot renamed without the index: the lookup of the old name finds a
  // slot that no longer holds it.
  EXPECT_DEATH(
      {
        test::TestHost t;
        t.host().variables.Set("A", "1");
        t.host().variables.names[1] = "B";
        t.host().variables.Find("A");
      },
      "names");
  // An index rebuilt over a table whose count lost a slot.
  EXPECT_DEATH(
      {
        test::TestHost t;
        VariableTable& v = t.host().variables;
        v.Set("A", "1");
        v.Set("B", "2");
        v.count = 1;
        v.Find("B");
      },
      "count");
}

TEST_F(InternalChecksTest, ConsistentStatePassesEveryCheck) {
  test::TestHost t;
  VariableTable& v = t.host().variables;
  for (const char* name : {"A", "B", "C", "B"}) v.Set(name, "1");
  v.RemoveSlot(2);
  EXPECT_EQ(v.Find("C"), 2);
  v.Clear();
  EXPECT_EQ(v.Find("A"), 0);
  EXPECT_EQ(t.Run("SET X 'ab' : PRINT X & X"), "abab\r\n");
}

}  // namespace
}  // namespace vortan
