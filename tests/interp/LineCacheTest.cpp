// Lines that run again and again run from a cache: a RUN'd source line is
// tokenized once and still behaves as if tokenized on every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/Host.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using ::testing::EndsWith;

// Both PRINT lines number their literal from the same marker: each run of
// a line must give the marker its own line's text again.
TEST(LineCacheTest, RepeatedSourceLineSetsItsLiteralsOnEveryRun) {
  for (bool precompile : {false, true}) {
    test::TestHost t;
    auto e = t.RunProgram(
        {"SET I 0", "LOOP INCR I", "PRINT 'A' I", "PRINT 'B' I", "IF CALC I < 3 : GOTO LOOP"}, "",
        precompile);
    EXPECT_THAT(e.output, EndsWith("A 1\r\nB 1\r\nA 2\r\nB 2\r\nA 3\r\nB 3\r\n")) << precompile;
  }
}

// Another program in the store runs its own lines, not the cached lines of
// the one before it at the same numbers.
TEST(LineCacheTest, ReloadedProgramRunsItsOwnLines) {
  test::TestHost t;
  t.dir().Write("B.PRO", "INCR N\r\nPRINT 'B' N\r\nRUN 'T'\r\n");
  auto e = t.RunProgram({"INCR N", "PRINT 'T' N", "IF CALC N < 4 : RUN 'B'"});
  EXPECT_THAT(e.output, EndsWith("T 1\r\nB 2\r\nT 3\r\nB 4\r\nT 5\r\n"));
}

// A line whose literal text is changed between runs through its marker
// variable gets its own text back when it runs again, as on every
// tokenizing; a statement built at run time numbers its literals after
// those of the line that runs it.
TEST(LineCacheTest, CachedLineAndNestedStatementsKeepTheLiteralRules) {
  test::TestHost t;
  auto e = t.RunProgram(
      {"SET I 0", "LOOP INCR I", "PRINT 'x' & CALL \"LEFT 'abc' I\"", "IF CALC I < 3 : GOTO LOOP"});
  EXPECT_THAT(e.output, EndsWith("xa\r\nxab\r\nxabc\r\n"));
}

}  // namespace
}  // namespace vortan
