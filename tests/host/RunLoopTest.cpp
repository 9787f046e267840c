// The run loop and the error handler, through a whole host on fakes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "host/Errors.h"
#include "host/RunLoop.h"
#include "host/Shutdown.h"
#include "platform/Port.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

// The store takes line numbers up to 1000 (1001 is refused in a later test), so a run that starts
// there has no next line to go on to. The prompt directly after "last" shows that the host returns
// to command mode without a report in between.
TEST(RunLoopTest, LastLineThousandRunsThenCommandMode) {
  test::TestHost t;
  t.host().config.system_prompt = "[prompt]";
  t.console().Type("1000 PRINT 'last'\rRUN\r");
  auto e = t.RunLoopUntilDone();
  EXPECT_NE(e.output.find("last\r\n[prompt]"), std::string::npos) << e.output;
  EXPECT_FALSE(t.host().program.running);
}

// Lines that are empty or hold only blanks give the run nothing to execute, so it falls through to
// the prompt. There the console has no keys left, which is the "input ended" outcome.
TEST(RunLoopTest, ProgramOfEmptyLinesEndsAtOnce) {
  test::TestHost t;
  auto e = t.RunProgram({"", "   ", ""});
  EXPECT_STREQ(e.how, "input ended");
  EXPECT_FALSE(t.host().program.running);
}

TEST(RunLoopTest, SourceStaysSourcePrunCompiles) {
  test::TestHost t;
  t.RunProgram({"PRINT 'x'"});
  // Slot 0 is not a program line: it stays empty for source and holds a marker once the program is
  // compiled. The program's own lines start at slot 1.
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
  // Without detailed errors the report stops after the message, leaving out the line, the program
  // name and the -pgm-ctr value.
  t.host().session_state.detailed_errors = false;
  EXPECT_EQ(ErrorReport(t.host(), 99, 1), "END RUN: (99) System exit");
}

// A code without a message of its own, be it in the middle (17), too large (999) or negative (-4),
// gets the same fallback text, so the lookup must cope with any integer.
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
  // The keyboard is silent here but has not ended, so only the timeout can settle the question.
  // The time is read from the fake clock, so the ten seconds cost the test nothing.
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
  // This escape sequence puts the cursor at row 24, column 1, so the exiting host leaves it at the
  // bottom of a 24-line screen.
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

// The same key as in the test before, but here the console counts as ended once its keys run out.
// A restarted host could read nothing more, so the outcome is an exit with status 0.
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
  // 1001 is one past the last valid line. A bare "30" is refused as well, whereas "10 " with its
  // trailing blank is accepted in the test above and empties the line.
  t.console().Type("1001 X\r30\r");
  auto e = t.RunLoopUntilDone();
  size_t n = 0;
  for (size_t p = 0; (p = e.output.find("ILLEGAL PROGRAM LINE\r\n\a", p)) != std::string::npos; ++p)
    ++n;
  EXPECT_EQ(n, 2u);
}

// A loop of program lines, with an error on one of its turns: the error
// handler's answer resumes on the line it names, under RUN and PRUN alike.
TEST(RunLoopTest, RetrySkipCancelInsideARunningLoopResumeOnTheRightLine) {
  const std::vector<std::string> program = {
      "SET I 0",                       // 1
      "LOOP INCR I",                   // 2
      "PRINT 'at ' I",                 // 3
      "IF CALC I = 2 : GOTO NOWHERE",  // 4
      "IF CALC I < 3 : GOTO LOOP",     // 5
      "PRINT 'end ' I",                // 6
  };
  struct {
    const char* keys;
    int reports;         // how often line 4's error is reported
    const char* expect;  // what follows the last report
    const char* absent;
  } cases[] = {
      {"S", 1, "at  3\r\nend  3\r\n", nullptr},
      {"RS", 2, "at  3\r\nend  3\r\n", nullptr},
      {"RRS", 3, "at  3\r\nend  3\r\n", nullptr},
      {"C", 1, "C\r\n", "at  3"},
  };
  for (bool precompile : {false, true}) {
    for (auto& c : cases) {
      test::TestHost t;
      auto e = t.RunProgram(program, c.keys, precompile);
      std::string where = std::string(c.keys) + (precompile ? " PRUN\n" : " RUN\n") + e.output;
      size_t reports = 0, last = 0;
      // After the loop `last` holds the offset of the final report, since it takes p's value
      // before the increment. The search for the expected text starts there and cannot match
      // anything printed earlier.
      for (size_t p = 0; (p = e.output.find("(100) Invalid Line Number", p)) != std::string::npos;
           last = p++)
        ++reports;
      EXPECT_EQ(reports, size_t(c.reports)) << where;
      // Every report names line 4: the retried line is the one that failed.
      size_t in_line_4 = 0;
      for (size_t p = 0; (p = e.output.find("in line 4 of T.PRO", p)) != std::string::npos; ++p)
        ++in_line_4;
      EXPECT_EQ(in_line_4, size_t(c.reports)) << where;
      EXPECT_NE(e.output.find(c.expect, last), std::string::npos) << where;
      // The turn before the error ran each line once.
      EXPECT_NE(e.output.find("at  1\r\nat  2\r\n"), std::string::npos) << where;
      if (c.absent) {
        EXPECT_EQ(e.output.find(c.absent), std::string::npos) << where;
      }
    }
  }
}

// A caller's line that gathers what it is sent until a flush, and notes
// each flush's bytes with the time, in a log that outlives the line (the
// host hangs up when the session ends).
struct FlushLog {
  std::vector<std::pair<double, std::string>> flushes;
};
class GatheringLine final : public Port {
 public:
  GatheringLine(test::FakeClock& clock, FlushLog& log) : clock_(clock), log_(log) {}
  ~GatheringLine() override { Flush(); }
  void Write(std::string_view bytes) override { gathered_.append(bytes); }
  // Empty flushes are not logged, so each entry stands for bytes that really went out. The clear()
  // is needed because a moved-from string has no guaranteed content.
  void Flush() override {
    if (gathered_.empty()) return;
    log_.flushes.emplace_back(clock_.monotonic, std::move(gathered_));
    gathered_.clear();
  }
  // The caller's side never sends anything and never drops carrier, so the key that INPUT waits
  // for can come only from the console.
  int Pending(int = 0) override { return 0; }
  std::string Read(int) override { return {}; }
  bool Carrier() override { return true; }
  void Close() override { Flush(); }

 private:
  test::FakeClock& clock_;
  FlushLog& log_;
  std::string gathered_;
};

// What a loop printed goes out to the caller before the host waits for a
// key, though the line gathers what it is sent.
TEST(RunLoopTest, WhatALoopPrintedReachesTheCallerBeforeTheKeyWait) {
  for (bool precompile : {false, true}) {
    const char* how = precompile ? "PRUN" : "RUN";
    test::TestHost t;
    FlushLog log;
    OpenPort(t.host(), std::make_unique<GatheringLine>(t.clock(), log));
    SetOnlineState(t.host(), OnlineState::kCaller);
    t.host().session_state.privilege_level = 1;
    // The key arrives 30 fake seconds from now, so a flush's time tells whether it came before or
    // during the wait, or only after the answer.
    double typed_at = t.clock().monotonic + 30;
    t.console().TypeAt(typed_at, "y\r");
    // Turns 1 to 3 print a line each, and turn 3 then waits in INPUT. Once "y" arrives, 3 < 4
    // loops again, turn 4 prints "line  4", and the program ends with "got y".
    auto e = t.RunProgram({"SET I 0", "LOOP INCR I", "PRINT 'line ' I", "IF CALC I = 3 : INPUT X",
                           "IF CALC I < 4 : GOTO LOOP", "PRINT 'got ' X"},
                          "", precompile);
    std::string before, after;
    for (auto& [when, bytes] : log.flushes) (when < typed_at ? before : after) += bytes;
    EXPECT_NE(before.find("line  1\r\nline  2\r\nline  3\r\n"), std::string::npos) << how << "\n"
                                                                                   << before;
    EXPECT_EQ(before.find("line  4"), std::string::npos) << how;
    EXPECT_NE(after.find("line  4\r\ngot y\r\n"), std::string::npos) << how << "\n" << after;
    EXPECT_NE(e.output.find("line  3\r\n"), std::string::npos) << how << "\n" << e.output;
  }
}

// The real executable, asked to stop (SIGTERM) while a program loops over
// its lines: it stops between two statements, with the notice and a normal
// end, and asks nothing.
TEST(RunLoopTest, AStopRequestEndsALoopingProgramBetweenStatements) {
  for (const char* verb : {"RUN", "PRUN"}) {
    test::TempDir d;
    // The loop has no exit of its own, so only the stop request can end this program.
    d.Write("SPIN.PRO", "PRINT 'started'\r\nSET I 0\r\nLOOP INCR I\r\nGOTO LOOP\r\n");
    d.Write("VORTAN.CFG",
            "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
            "OK\r\nRUN 'MAIN'\r\n");
    d.Write("keys.in", std::string(verb) + " 'SPIN'\r");
    int out[2];
    // Close-on-exec keeps the original pipe descriptors out of the host, which gets only the
    // copies on 1 and 2. The read below can therefore see end of file as soon as the host lets go
    // of those two.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      int keys = ::open(d.File("keys.in").c_str(), O_RDONLY);
      ::dup2(keys, 0);
      if (::chdir(d.path().c_str()) != 0) ::_exit(127);
      ::execl(VORTAN_BINARY, VORTAN_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    bool killed = false;
    bool ended = false;  // the host closed its output: it is ending
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      // Waiting for "started" makes sure the signal lands while the program is running and not
      // during startup. The flag keeps it to one signal.
      if (!killed && output.find("started") != std::string::npos) {
        ::kill(pid, SIGTERM);
        killed = true;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                         deadline - std::chrono::steady_clock::now())
                         .count());
      struct pollfd p = {out[0], POLLIN, 0};
      // A timeout leaves through here with `ended` still false, which is how the code below tells
      // a hung host from one that closed its output. The time left is worked out anew on each
      // pass, so steady output cannot stretch the ten seconds.
      if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) {
        ended = true;
        break;
      }
      output.append(buf, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    // A host that hangs is killed and reaped before the next verb is tried, so no spinning process
    // outlives the test.
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << verb << ": still running ten seconds on\n" << output;
      continue;
    }
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(killed) << verb << "\n" << output;
    // WIFEXITED rules out death by the signal itself: the host has to catch SIGTERM and exit with
    // 0 on its own.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << verb << " " << status;
    EXPECT_NE(output.find(kStopNotice), std::string::npos) << verb << "\n" << output;
    EXPECT_NE(output.find("END RUN: (1) Normal Exit"), std::string::npos) << verb << "\n" << output;
    EXPECT_EQ(output.find("(R)etry"), std::string::npos) << verb;
    EXPECT_EQ(output.find("!ERROR"), std::string::npos) << verb;
  }
}

}  // namespace
}  // namespace vortan
