// Loading source programs: the extension search, continuation, brace
// blocks, compilation limits, and source files of any content.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "program/ProgramStore.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// Reduces a load to one number the tests can compare: 0 when LoadProgram returns, otherwise the
// code of the RunError it threw. An exception of another type is not caught here and fails the
// test, also in cases that accept any code.
int LoadError(test::TestHost& t, const std::string& name, bool precompile) {
  try {
    LoadProgram(t.host(), name, false, precompile);
  } catch (const RunError& e) {
    return e.code;
  }
  return 0;
}

TEST(ProgramStoreTest, ExtensionSearchFindsTheBbsFile) {
  test::TestHost t;
  t.dir().Write("GAME.BBS", "PRINT 'bbs'\r\n");
  EXPECT_EQ(LoadError(t, "game", false), 0);
  EXPECT_EQ(t.host().program.lines[1], "PRINT 'bbs'");
  // The entry keeps the name as typed, with the extension that was found appended. The file on
  // disk is GAME.BBS, so the search does not depend on case.
  EXPECT_EQ(t.host().session.entries[3], "game.BBS");
}

TEST(ProgramStoreTest, FileNotFoundNamesTheFileAskedFor) {
  struct Case {
    const char* statement;
    const char* shown;
  } cases[] = {
      {"RUN 'NOSUCH'", "NOSUCH.PRO: File Not Found.\r\n"},
      {"LOAD 'game'", "game.PRO: File Not Found.\r\n"},
      {"RUN 'OLD.BAS'", "OLD.BAS: File Not Found.\r\n"},
  };
  for (const Case& c : cases) {
    // A new host for each statement, so no name or extension carries over from the case before.
    test::TestHost t;
    EXPECT_EQ(t.Run(c.statement), c.shown) << c.statement;
    EXPECT_FALSE(t.host().program.running);
  }
  // EXT changes the name asked for.
  test::TestHost t;
  t.Run("EXT 'BBS'");
  EXPECT_EQ(t.Run("RUN 'X'"), "X.BBS: File Not Found.\r\n");
}

TEST(ProgramStoreTest, ContinuationAndBraceBlocksMakeOneLine) {
  test::TestHost t;
  t.dir().Write("T.PRO",
                "ONE\r\nTWO\r\nPRINT 'a' _\r\n'b'\r\nFOUR {\r\nA\r\nB\r\nC\r\n}\r\nLAST\r\n");
  LoadError(t, "T", false);
  auto& l = t.host().program.lines;
  // Joining takes out only the line break: the underscore stays in the stored line.
  EXPECT_EQ(l[3], "PRINT 'a' _'b'");
  EXPECT_EQ(l[4], "FOUR {\r\nA\r\nB\r\nC\r\n}");  // five source lines, four CR LF pairs
  EXPECT_EQ(l[5], "LAST");
  // Ten source lines make five program lines: the continuation saves one and the brace block four.
  EXPECT_EQ(t.host().program.highest_line, 5);
}

TEST(ProgramStoreTest, SourceFilesOfAnyContent) {
  std::string binary;
  // 37 is odd, so the low byte takes all 256 values in every 256 steps. NUL, CR, LF, quotes and
  // the marker bytes 1 and 2 all occur.
  for (int i = 0; i < 5000; ++i) binary.push_back(char((i * 37) & 0xFF));
  std::string many_labels;
  for (int i = 0; i < 300; ++i) many_labels += "L" + std::to_string(i) + " PRINT 'x'\r\n";
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "PRINT 'x'\r\n";
  struct {
    const char* name;
    std::string source;
    bool precompile;
    // The expected result of LoadError. A negative code is not compared: such a case passes
    // whether the load succeeds or throws a RunError.
    int code;
  } cases[] = {
      {"binary bytes", binary, true, -1},  // any outcome but a crash
      {"100,000 lines", lines, false, 9},
      {"more than 256 labels", many_labels, true, 9},
      {"an unclosed brace block", "A {\r\nB\r\nC\r\n", false, 0},
      {"a line of a megabyte", "PRINT '" + std::string(1 << 20, 'x') + "'\r\n", true, 0},
  };
  for (auto& c : cases) {
    test::TestHost t;
    t.dir().Write("T.PRO", c.source);
    int code = LoadError(t, "T", c.precompile);
    if (c.code >= 0) {
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
}

}  // namespace
}  // namespace vortan
