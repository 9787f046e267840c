// Lines that run again and again run from a cache: a RUN'd source line is
// tokenized once and still behaves as if tokenized on every run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using ::testing::EndsWith;

// The output without the compiler's progress counter (each count is
// written between a cursor save and restore).
std::string WithoutLineCounts(std::string out) {
  for (size_t s; (s = out.find("\x1b[s")) != std::string::npos;)
    out.erase(s, out.find("\x1b[u", s) + 3 - s);
  return out;
}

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

// CLEAR empties the table between runs of the same source lines: a re-run
// must make the marker both PRINT lines share again, not write its text
// into the slot it had.
TEST(LineCacheTest, RepeatedLiteralIsSetAgainAfterTheTableChanges) {
  test::TestHost t;
  auto e = t.RunProgram({"GOSUB SHOW", "GOSUB SHOW", "CLEAR", "GOSUB SHOW", "END", "SHOW PRINT 'A'",
                         "PRINT 'B'", "RETURN"});
  EXPECT_THAT(e.output, EndsWith("A\r\nB\r\nA\r\nB\r\nA\r\nB\r\n"));
}

// Another program in the store runs its own lines, not the cached lines of
// the one before it at the same numbers.
TEST(LineCacheTest, ReloadedProgramRunsItsOwnLines) {
  test::TestHost t;
  t.dir().Write("B.PRO", "INCR N\r\nPRINT 'B' N\r\nRUN 'T'\r\n");
  auto e = t.RunProgram({"INCR N", "PRINT 'T' N", "IF CALC N < 4 : RUN 'B'"});
  EXPECT_THAT(e.output, EndsWith("T 1\r\nB 2\r\nT 3\r\nB 4\r\nT 5\r\n"));
}

// The same with the programs compiled, where both stores hold lines of
// the same length at the same numbers.
TEST(LineCacheTest, ReloadedCompiledProgramRunsItsOwnLines) {
  test::TestHost t;
  t.dir().Write("B.PRO", "INCR N\r\nPRINT 'B' N\r\nPRUN 'T'\r\n");
  auto e = t.RunProgram({"INCR N", "PRINT 'T' N", "IF CALC N < 4 : PRUN 'B'"}, "", true);
  EXPECT_THAT(WithoutLineCounts(e.output), EndsWith("T 1\r\nB 2\r\nT 3\r\nB 4\r\nT 5\r\n"));
}

// A store line written again runs as it now reads, whether its new text
// has the old one's length or not, and whether or not it is the text it
// had.
TEST(LineCacheTest, StoreLineWrittenAgainRunsAsItNowReads) {
  test::TestHost t;
  Host& h = t.host();
  t.Run("SET A 'one' : SET B 'two' : SET CC 'three'");
  h.program.lines.Set(0, "VTN0098");
  const char* cases[][2] = {{"PRINT A", "one\r\n"},
                            {"PRINT B", "two\r\n"},
                            {"PRINT B", "two\r\n"},
                            {"PRINT CC", "three\r\n"},
                            {"PRINT A", "one\r\n"}};
  for (auto& c : cases) {
    std::string line = c[0];
    TokenizeLine(h, line);
    h.program.lines.Set(1, line);
    t.console().TakeOutput();
    ClearArguments(h);
    InterpretProgramLine(h, 1);
    EXPECT_EQ(t.console().TakeOutput(), c[1]) << c[0];
  }
}

// A jump finds its label in the program the store holds now: another
// program with the label on another line jumps to its own.
TEST(LineCacheTest, JumpFindsItsLabelInTheProgramLoadedNow) {
  test::TestHost t;
  t.dir().Write("B.PRO", "GOSUB THERE\r\nRUN 'T'\r\nTHERE PRINT 'B' N\r\nRETURN\r\n");
  auto e =
      t.RunProgram({"INCR N", "IF CALC N < 3 : GOTO THERE", "END", "THERE PRINT 'T' N", "RUN 'B'"});
  EXPECT_THAT(e.output, EndsWith("T 1\r\nB 1\r\nT 2\r\nB 2\r\n"));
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

// Texts run as statements are kept by their text: a changed procedure or
// CALL text runs as it now reads, and a text built at run time walks the
// words the generic walk visits (none before a leading blank).
TEST(LineCacheTest, TextsRunAsTheyReadNow) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET B \"PRINT 'one'\" : CALL B : SET B \"PRINT 'two'\" : CALL B"),
            "one\r\ntwo\r\n");
  t.host().variables.Set("P", std::string(1, '\x02') + "3 X");
  EXPECT_EQ(t.Run("SET X 1 : CALL P : SET X 2 : CALL P"), "1\r\n2\r\n");
  for (int round = 0; round < 2; ++round) {
    ClearArguments(t.host());
    InterpretLine(t.host(), " A B");
    EXPECT_EQ(t.host().interp.args.count, 2) << round;
    ClearArguments(t.host());
    InterpretLine(t.host(), "A  B ");
    EXPECT_EQ(t.host().interp.args.count, 4) << round;
  }
}

// A DO body repeated by WHILE runs from the cached words of its text, with
// IF skipping inside it as on any line.
TEST(LineCacheTest, LoopBodiesSkipAndRepeatAsWritten) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET I 0 : DO : INCR I : IF CALC I = 2 : PRINT 'two' : ENDIF : PRINT I : "
                  "WHILE CALC I < 3"),
            " 1\r\ntwo\r\n 2\r\n 3\r\n");
}

// Loops nested on one line repeat their own bodies: the inner body's words
// are not taken for the outer one's, nor the other way round.
TEST(LineCacheTest, NestedLoopsOnOneLineRepeatTheirOwnBodies) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET I 0 : DO : INCR I : SET J 0 : DO : INCR J : PRINT I J : WHILE CALC J < 2 "
                  ": PRINT 'next' : WHILE CALC I < 2"),
            " 1 1\r\n 1 2\r\nnext\r\n 2 1\r\n 2 2\r\nnext\r\n");
}

// Each loop repeats the body it pushed, known by that push alone: a line
// after another with a loop at the same depth, a loop in a procedure body
// run from two places, and a body pushed again after its loop ended.
TEST(LineCacheTest, EachLoopRepeatsTheBodyItPushed) {
  struct {
    std::vector<std::string> program;
    const char* shown;
    bool run_too;  // a procedure needs the compiler
  } cases[] = {
      {{"SET I 0 : DO : INCR I : PRINT 'a' I : WHILE CALC I < 2",
        "SET J 0 : DO : INCR J : PRINT 'b' J : WHILE CALC J < 2"},
       "a 1\r\na 2\r\nb 1\r\nb 2\r\n",
       true},
      {{"TWICE PROC : SET K 0 : DO : INCR K : PRINT W K : UNTIL CALC K = 2", "SET W 'x'",
        "CALL TWICE", "SET W 'y' : SET L 0 : DO : INCR L : CALL TWICE : WHILE CALC L < 2"},
       "x 1\r\nx 2\r\ny 1\r\ny 2\r\ny 1\r\ny 2\r\n",
       false},
      {{"SET N 0", "AGAIN SET I 0", "DO : INCR I : PRINT N I : WHILE CALC I < 2",
        "INCR N : IF CALC N < 2 : GOTO AGAIN"},
       "0 1\r\n0 2\r\n 1 1\r\n 1 2\r\n",
       true},
  };
  for (auto& c : cases) {
    for (bool precompile : {false, true}) {
      if (!precompile && !c.run_too) continue;
      test::TestHost t;
      auto e = t.RunProgram(c.program, "", precompile);
      EXPECT_THAT(WithoutLineCounts(e.output), EndsWith(c.shown))
          << c.program.back() << " " << precompile;
    }
  }
}

// A text whose statement pushes it out of the text cache (here by running
// more texts than the cache keeps) goes on with its own words.
TEST(LineCacheTest, TextPushedOutOfTheCacheWhileItRunsGoesOn) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET LOOPER \"SET K 0 : DO : INCR K : CALL 'SET X ' & K : WHILE CALC K < 300\" : "
                  "CALL \"CALL LOOPER : PRINT 'after' X\""),
            "after300\r\n");
}

// A counter stepped in place leaves a copy taken before it as it was.
TEST(LineCacheTest, SteppedCounterLeavesItsCopies) {
  test::TestHost t;
  EXPECT_EQ(t.Run("SET I 5 : SET B I : INCR I : DO : SET C I : INCR I : PRINT B C I : WHILE CALC "
                  "I < 8"),
            "5 6 7\r\n5 7 8\r\n");
}

// Words not executed are passed up to the first ELSE or ENDIF to their
// left, whatever IFs lie between, exactly as the word-by-word walk (the
// one TRON shows) passes them: spelled in any case or tokenized, but not a
// keyword number written another way nor a longer name.
TEST(LineCacheTest, SkippedWordsEndWhereTheWordByWordWalkEnds) {
  const std::string odd_else = std::string(1, '\x02') + "017";
  const std::vector<std::string> lines = {
      "IF 0 : PRINT 'A' : IF 1 : PRINT 'B' : ENDIF : PRINT 'C' : ENDIF : PRINT 'D'",
      "IF 0 : PRINT 'A' : IF 0 : PRINT 'B' : ELSE : PRINT 'C' : ENDIF : PRINT 'D'",
      "IF 1 : PRINT 'A' : ELSE : PRINT 'B' : ENDIF : PRINT 'C'",
      "IF 0 : PRINT 'A' ELSEWHERE : PRINT 'B' : endif : PRINT 'C'",
      "IF 0 : PRINT 'A' Else 'B' : PRINT 'C'",
      "IF 0 : PRINT 'A' " + odd_else + " 'B' : PRINT 'C' : EndIf : PRINT 'D'",
      "IF 0 : PRINT 'A' : PRINT 'B'",
      "SET I 0 : DO : INCR I : IF CALC I = 2 : IF 0 : PRINT 'x' : ENDIF : PRINT I : ENDIF : "
      "WHILE CALC I < 3",
  };
  for (const std::string& line : lines) {
    test::TestHost word_by_word;
    word_by_word.host().interp.trace_on = true;
    std::string expected = word_by_word.Run(line);
    for (size_t open; (open = expected.find('{')) != std::string::npos;)
      expected.erase(open, expected.find('}', open) + 1 - open);
    test::TestHost typed;
    EXPECT_EQ(typed.Run(line), expected) << line;
    for (bool precompile : {false, true}) {
      test::TestHost program;
      std::string out = WithoutLineCounts(program.RunProgram({line}, "", precompile).output);
      EXPECT_THAT(out, EndsWith("'T'\r\n" + expected)) << line << " " << precompile;
    }
  }
}

}  // namespace
}  // namespace vortan
