// The run loop and the error handler, through a whole host on fakes.
#include <gtest/gtest.h>

#include "host/Errors.h"
#include "host/RunLoop.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

TEST(RunLoopTest, LastLineThousandRunsThenCommandMode) {
  test::TestHost t;
  t.host().config.system_prompt = "[prompt]";
  t.console().Type("1000 PRINT 'last'\rRUN\r");
  auto e = t.RunLoopUntilDone();
  EXPECT_NE(e.output.find("last\r\n[prompt]"), std::string::npos) << e.output;
  EXPECT_FALSE(t.host().program.running);
}

TEST(RunLoopTest, ProgramOfEmptyLinesEndsAtOnce) {
  test::TestHost t;
  auto e = t.RunProgram({"", "   ", ""});
  EXPECT_STREQ(e.how, "input ended");
  EXPECT_FALSE(t.host().program.running);
}

TEST(RunLoopTest, SourceStaysSourcePrunCompiles) {
  test::TestHost t;
  t.RunProgram({"PRINT 'x'"});
  EXPECT_EQ(t.host().program.lines[0], "");
  EXPECT_EQ(t.host().program.lines[1], "PRINT 'x'");
  t.RunProgram({"PRINT 'x'"}, "", true);
  EXPECT_EQ(t.host().program.lines[0], "VTN0098");
  EXPECT_EQ(t.host().program.lines[1][0], '\x02');
}

TEST(RunLoopTest, ReportFormat) {
  test::TestHost t;
  EXPECT_EQ(ErrorReport(t.host(), 17, 42),
            "!ERROR: (17) Unknown Error!  Contact Developer! in line 0 of (immediate) -pgm-ctr 42");
  t.host().program.counter = 12;
  t.host().session.entries[3] = "MAIN.PRO";
  EXPECT_EQ(ErrorReport(t.host(), 1, 512),
            "END RUN: (1) Normal Exit in line 12 of MAIN.PRO -pgm-ctr 512");
  EXPECT_EQ(ErrorReport(t.host(), 199, 1).substr(0, 25), "ABORT: (199) System abort");
  t.host().session_state.detailed_errors = false;
  EXPECT_EQ(ErrorReport(t.host(), 99, 1), "END RUN: (99) System exit");
}

TEST(RunLoopTest, ErrorMessagesOfTheTable) {
  struct {
    int code;
    const char* message;
  } cases[] = {{1, "Normal Exit"},
               {53, "File Not Found"},
               {100, "Invalid Line Number in GOSUB,GOTO,RETURN"},
               {104, "Vortan stack overflow"},
               {206, "Invalid Program File"},
               {17, "Unknown Error!  Contact Developer!"},
               {999, "Unknown Error!  Contact Developer!"},
               {-4, "Unknown Error!  Contact Developer!"}};
  for (auto& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.message) << c.code;
}

TEST(RunLoopTest, RetrySkipCancel) {
  struct {
    const char* keys;
    const char* expect;
    const char* absent;
  } cases[] = {
      {"S", "a\r\n", nullptr},
      {"s", "b\r\n", nullptr},
      {"R", "(R)etry, (C)ancel, (S)kip --> R\r\n", nullptr},
      {"C", "C\r\n", "b\r\n"},
  };
  for (auto& c : cases) {
    test::TestHost t;
    auto e = t.RunProgram({"PRINT 'a'", "GOTO NOWHERE", "PRINT 'b'"}, c.keys);
    EXPECT_NE(e.output.find(c.expect), std::string::npos) << c.keys << "\n" << e.output;
    if (c.absent) {
      EXPECT_EQ(e.output.find(c.absent), std::string::npos) << c.keys;
    }
  }
  test::TestHost t;
  auto e = t.RunProgram({"PRINT 'a'", "GOTO NOWHERE", "PRINT 'b'"}, "RRS");
  size_t asked = 0;
  for (size_t p = 0; (p = e.output.find("(R)etry", p)) != std::string::npos; ++p) ++asked;
  EXPECT_EQ(asked, 3u);
  EXPECT_NE(e.output.find("b\r\n"), std::string::npos);
}

TEST(RunLoopTest, UnansweredQuestionRestartsAfterTenSeconds) {
  test::TestHost t;
  t.console().ended_when_empty = false;
  double before = t.clock().monotonic;
  auto e = t.RunProgram({"GOTO NOWHERE"});
  EXPECT_STREQ(e.how, "restart");
  EXPECT_GE(t.clock().monotonic - before, 10.0);
  EXPECT_LT(t.clock().monotonic - before, 10.5);
}

TEST(RunLoopTest, OnLogoutRunsOnceInsteadOfTheRestart) {
  test::TestHost t;
  auto e = t.RunProgram({"ONLOGOUT \"PRINT 'bye'\"", "QUIT"});
  EXPECT_NE(e.output.find("END RUN: (99) System exit in line 2 of T.PRO"), std::string::npos)
      << e.output;
  EXPECT_NE(e.output.find("bye"), std::string::npos);
  EXPECT_STREQ(e.how, "input ended");  // the program went on, then the prompt read no more
}

TEST(RunLoopTest, QuitEndsALocalHost) {
  test::TestHost t;
  t.console().Type("QUIT\r");
  auto e = t.RunLoopUntilDone();
  EXPECT_STREQ(e.how, "exit");
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(e.output.find("END RUN: (99) System exit in line 0 of (immediate)"), std::string::npos);
  EXPECT_NE(e.output.find("\x1b[24;1f"), std::string::npos);
}

TEST(RunLoopTest, CtrlCAtThePromptEndsTheSession) {
  test::TestHost t;
  t.console().ended_when_empty = false;  // a keyboard that may still be used
  t.console().Type("\x03");
  auto e = t.RunLoopUntilDone();
  EXPECT_NE(e.output.find("END RUN: (1) Normal Exit"), std::string::npos) << e.output;
  EXPECT_STREQ(e.how, "restart");
}

TEST(RunLoopTest, ALocalHostWhoseKeysRanOutEndsInsteadOfRestarting) {
  test::TestHost t;
  t.console().Type("\x03");
  auto e = t.RunLoopUntilDone();
  EXPECT_STREQ(e.how, "exit");
  EXPECT_EQ(e.status, 0);
}

TEST(RunLoopTest, TypedNumberedLinesEnterTheStore) {
  test::TestHost t;
  t.console().Type("10 PRINT 'x'\r20 SET A 1\r10 \r");
  auto e = t.RunLoopUntilDone();
  EXPECT_EQ(t.host().program.lines[10], "");  // "10 " with nothing after empties the line
  EXPECT_EQ(t.host().program.lines[20], "SET A 1");
  EXPECT_EQ(e.output.find("ILLEGAL"), std::string::npos);
}

TEST(RunLoopTest, IllegalProgramLinesAreRejectedLocally) {
  test::TestHost t;
  t.console().Type("1001 X\r30\r");
  auto e = t.RunLoopUntilDone();
  size_t n = 0;
  for (size_t p = 0; (p = e.output.find("ILLEGAL PROGRAM LINE\r\n\a", p)) != std::string::npos; ++p)
    ++n;
  EXPECT_EQ(n, 2u);
}

}  // namespace
}  // namespace vortan
