// Dispatch from right to left, the argument list and the loop stacks.
#include <gtest/gtest.h>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Error.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

struct RunCase {
  const char* statement;
  std::string output;
};

TEST(InterpreterTest, StatementsProduceTheirOutput) {
  RunCase cases[] = {
      {"PRINT LEFT 'abcdef' 3", "abc\r\n"},
      {"PRINT 'a' & 'b'", "ab\r\n"},
      {"PRINT 'a' & 'b' & 'c' 'd'", "abcd\r\n"},
      {"PRINT", "\r\n"},
      {"PRNT 'x'", ""},                 // a misspelled keyword is just a word
      {"PRINT NOSUCHNAME", "\r\n"},     // an unknown name is the empty text
      {"PRINT 3 + 4", "3+4\r\n"},       // operators are words, not arithmetic
      {"PRINT WITH THE 'x'", "x\r\n"},  // filler words do nothing
  };
  for (const RunCase& c : cases) {
    test::TestHost t;
    EXPECT_EQ(t.Run(c.statement), c.output) << c.statement;
  }
}

// CALC leaves the joined text of its expression for CRC, however many
// parts it has (the fast path keeps only a few).
TEST(InterpreterTest, CalcLeavesItsExactExpressionText) {
  struct Case {
    const char* statement;
    const char* expression;
    const char* result;
  };
  Case cases[] = {
      {"SET Y CALC 1 + 2", "1+2", " 3"},
      {"SET Y CALC 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8", "1+2+3+4+5+6+7+8", " 36"},
      {"SET Y CALC 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 * 2", "1+2+3+4+5+6+7+8+9*2", " 54"},
      {"SET Y CALC ( 1 + 2 ) * 3 + 4 + 5 + 6 + 7 + 8 + 9", "(1+2)*3+4+5+6+7+8+9", " 48"},
      {"SET Y CALC 'x' 2 * 3", "", " 0"},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    t.Run(c.statement);
    EXPECT_EQ(t.host().at.expression_text, c.expression) << c.statement;
    EXPECT_EQ(t.Variable("Y"), c.result) << c.statement;
  }
}

// The text CRC reads is the expression as CALC took it, whatever its
// variables became since, read once or again and again.
TEST(InterpreterTest, CalcExpressionTextIsTheOneItEvaluated) {
  test::TestHost t;
  t.Run("SET I 5 : INCR I : SET S '3' : SET Y CALC I * S - 1");
  t.Run("INCR I : SET S 'abc'");
  EXPECT_EQ(t.host().at.expression_text, " 6*3-1");
  t.Run("SET Y CALC ( I + 1 ) * 2 : INCR I : SET I 'x'");  // the text road
  EXPECT_EQ(t.host().at.expression_text, "( 7+1)*2");
  EXPECT_EQ(t.Variable("Y"), " 16");
  t.Run("SET I 9 : INCR I : SET Y CALC I / 4 : INCR I : SET X CRC : SET Z CRC");
  EXPECT_EQ(t.host().at.expression_text, " 10/4");
  EXPECT_EQ(t.Variable("X"), t.Variable("Z"));
  EXPECT_EQ(t.Variable("I"), " 11");
  t.Run("SET I 5 : INCR I : SET Y CALC I - 7 : INCR I");
  EXPECT_EQ(t.host().at.expression_text, " 6-7");
  EXPECT_EQ(t.Variable("Y"), "-1");
}

TEST(InterpreterTest, RuntimeWordOfOperatorCharactersIsPushedAsWritten) {
  test::TestHost t;
  ClearArguments(t.host());
  InterpretLine(t.host(), "3+4");
  ASSERT_EQ(t.host().interp.args.count, 1);
  EXPECT_EQ(FetchArgument(t.host()), "3+4");
}

TEST(InterpreterTest, NameWordsKeepTheirRawWord) {
  test::TestHost t;
  t.Run("SET ABC 'value'");
  ClearArguments(t.host());
  InterpretLine(t.host(), "ABC NOPE");
  ASSERT_EQ(t.host().interp.args.count, 2);
  EXPECT_EQ(NextArgumentWord(t.host()), "ABC");
  EXPECT_EQ(FetchArgument(t.host()), "value");
  EXPECT_EQ(NextArgumentWord(t.host()), "NOPE");
  EXPECT_EQ(FetchArgument(t.host()), "");
  EXPECT_EQ(FetchArgument(t.host()), "");  // an empty list fetches as empty
}

// A value pushed by a statement leaves the slot's word as it was: the word
// of the last name pushed there, by the cached walk or by the word-by-word
// walk a trace uses.
TEST(InterpreterTest, PushedValueLeavesTheSlotsLastWord) {
  test::TestHost t;
  Host& h = t.host();
  struct Step {
    bool traced;
    const char* line;
  } steps[] = {{false, "ABC"}, {true, "XYZ"}, {false, "ABC"}, {true, "XYZ"}};
  for (const Step& s : steps) {
    h.interp.trace_on = s.traced;
    ClearArguments(h);
    InterpretLine(h, s.line);
    h.interp.trace_on = false;
    ClearArguments(h);
    PushArgument(h, "made");
    EXPECT_EQ(NextArgumentWord(h), s.line) << s.traced;
    EXPECT_EQ(ArgumentWord(h, 1), s.line) << s.traced;
  }
}

TEST(InterpreterTest, ProcedureBodyRunsWhenFetched) {
  test::TestHost t;
  // A procedure body is a tokenized statement stored as a value.
  t.host().variables.Set("GREET",
                         "\x02"
                         "3 HELLO");
  t.Run("SET HELLO 'hi there'");
  EXPECT_EQ(t.Run("PRINT GREET"), "hi there\r\n\r\n");
}

TEST(InterpreterTest, TraceShowsEachDispatchedWord) {
  test::TestHost t;
  t.host().interp.trace_on = true;
  EXPECT_EQ(t.Run("PRINT 'x'"),
            "{\x01\xB0\xB0}{\x02"
            "3}x\r\n");
}

TEST(InterpreterTest, KeywordIndexOutsideTheTableIsError9) {
  test::TestHost t;
  for (const char* word : {"\x02"
                           "310",
                           "\x02"
                           "999",
                           "\x02"
                           "-1"}) {
    ClearArguments(t.host());
    int code = 0;
    try {
      InterpretLine(t.host(), word);
    } catch (const RunError& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 9) << word + 1;
  }
}

TEST(InterpreterTest, UnbuiltKeywordRaisesIllegalFunctionCall) {
  // Asked of the handler itself, as keywords are built one by one.
  test::TestHost t;
  int code = 0;
  try {
    StatementNotBuilt(t.host());
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 5);
}

TEST(InterpreterTest, ArgumentListHolds1024Entries) {
  test::TestHost t;
  std::string line = "1";
  for (int i = 1; i < 1024; ++i) line += " 1";
  ClearArguments(t.host());
  InterpretLine(t.host(), line);
  EXPECT_EQ(t.host().interp.args.count, 1024);
  int code = 0;
  try {
    InterpretLine(t.host(), "1");
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
}

TEST(InterpreterTest, FalseWordExecutionSkipsUntilElseOrEndif) {
  test::TestHost t;
  for (const char* resume : {"ELSE", "endif",
                             "\x02"
                             "16",
                             "\x02"
                             "17"}) {
    t.host().interp.word_execution = false;
    ClearArguments(t.host());
    InterpretLine(t.host(), std::string("\x02"
                                        "3 'shown' ") +
                                resume +
                                " \x02"
                                "3 'hidden'");
    EXPECT_TRUE(t.host().interp.word_execution) << resume;
  }
}

TEST(InterpreterTest, LoopStackOverflowIsError104) {
  test::TestHost t;
  for (int i = 0; i < 32; ++i) PushLoop(t.host(), 1, std::to_string(i));
  int code = 0;
  try {
    PushLoop(t.host(), 1, "33rd");
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 104);
  EXPECT_EQ(PopLoop(t.host(), 1), "31");
  EXPECT_EQ(t.host().interp.loops.depth[1], 31);
  test::TestHost fresh;
  EXPECT_EQ(PopLoop(fresh.host(), 1), "");
  EXPECT_EQ(fresh.host().interp.loops.depth[1], 0);
}

TEST(InterpreterTest, NestedExecutionIsBounded) {
  test::TestHost t;
  // A procedure that fetches itself runs for ever without a bound.
  t.host().variables.Set("LOOP",
                         "\x02"
                         "3 LOOP");
  EXPECT_EQ(t.RunError("PRINT LOOP"), 201);
}

TEST(InterpreterTest, RepeatBoundCountsProcedureBodiesRunFromArguments) {
  // A body that pushes itself twice runs once per fetch, one level deep
  // each time: no nesting bound stops it, only the full argument list.
  // Under a repeat bound it ends the host long before that.
  std::string body = "WITH X X";
  test::TestHost tokenizer;
  TokenizeLine(tokenizer.host(), body);
  ASSERT_EQ(body[0], kKeywordMark);
  for (long limit : {-1L, 100L}) {
    test::TestHost t;
    t.host().variables.Set("X", body);
    t.host().interp.repeat_limit = limit;
    std::string ending = "none";
    try {
      t.Run("PRINT X");
    } catch (const RunError& e) {
      ending = "error " + std::to_string(e.code);
    } catch (const HostExit& e) {
      ending = "exit " + std::to_string(e.status);
    }
    EXPECT_EQ(ending, limit < 0 ? "error 9" : "exit 0") << limit;
    if (limit > 0) {
      EXPECT_LT(t.host().interp.args.count, 2 * limit);
    }
  }
}

}  // namespace
}  // namespace vortan
