// Tokenized script files: the compiler command through the executable, the
// file's layout byte for byte, reading back, XSAVE and XLOAD, and files
// that are broken in the ways a disk or an editor breaks them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "program/ProgramStore.h"
#include "program/TokenizedFile.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// The configuration that RunVortan writes beside the programs before it starts the executable,
// nine CR LF lines. Its ">" line matches the character at which ProgramOutput ends a program's
// output, so a change to one needs a change to the other.
const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n>\r\nRUN 'MAIN'\r\n";

using Result = test::PipedRun;

// The configuration is written again for each run, while other files in the directory stay. A test
// can therefore compile in one run and start the result in the next. The keys are what the
// executable reads as typed input.
Result RunVortan(const test::TempDir& d, const std::string& args, const std::string& keys = "") {
  d.Write("VORTAN.CFG", kConfig);
  return test::RunExecutable(d.path(), args, keys);
}

// Splits at the pair CR LF only, so a lone CR or LF stays inside its line. Text after the last CR
// LF is not returned; the check below reports it as a failure.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  EXPECT_EQ(start, text.size()) << "the last line ends in CR LF";
  return lines;
}

// What a program printed after the RUN line was echoed, up to the prompt.
std::string ProgramOutput(const std::string& all, const std::string& run_line) {
  // The output holds the echoed command as well, so the search starts from that echo; the 2 added
  // below skips its CR LF. A missing echo gives a text that no expected output equals.
  size_t at = all.find(run_line + "\r\n");
  if (at == std::string::npos) return "(no run line) " + all;
  std::string rest = all.substr(at + run_line.size() + 2);
  // Cuts at the first '>', so a program tested through this helper must not print that character
  // itself.
  rest = rest.substr(0, rest.find('>'));
  // In-memory compiling shows its line count at the saved cursor.
  size_t progress = rest.rfind("\x1b[u");
  // The last cursor restore, three bytes long, ends the progress display. A program that was
  // compiled beforehand may show none, and then the text is returned whole.
  return progress == std::string::npos ? rest : rest.substr(progress + 3);
}

// A small program that needs each part of the format: a procedure, a literal with a comma in it, a
// jump forward over a line, and a label. The comma matters because the file separates name and
// value with a quote, a comma and a quote, so a comma alone must not split a value.
const char* kGame =
    "SHOUT PROC : PRINT 'Hey ' X\r\n"
    "SET X 'there, you'\r\n"
    "GOTO ONWARD\r\n"
    "PRINT 'not shown'\r\n"
    "ONWARD CALL SHOUT\r\n"
    "PRINT 'done'\r\n";

TEST(TokenizedFileTest, CompiledProgramHasTheLayoutAndRunsLikeItsSource) {
  test::TempDir d;
  d.Write("GAME.PRO", kGame);
  Result c = RunVortan(d, "-PRX GAME.PRO");
  EXPECT_EQ(c.status, 0);
  EXPECT_NE(c.output.find("The VORTAN Compiler\r\n\r\nGAME.PRO - [GAME.PRX]"), std::string::npos)
      << c.output;
  EXPECT_NE(c.output.find("GAME.PRX\r\n"), std::string::npos);
  ASSERT_TRUE(d.Exists("GAME.PRX"));

  std::vector<std::string> lines = SplitCrLf(d.Read("GAME.PRX"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "VTN0098");
  ASSERT_GE(lines[1].size(), 3u);
  EXPECT_EQ(lines[1].front(), ' ');
  EXPECT_EQ(lines[1].back(), ' ');
  // Strips the blank on each side of the count; the next check builds the line again, which rules
  // out extra blanks, a sign or leading zeros.
  int pairs = std::stoi(lines[1].substr(1, lines[1].size() - 2));
  EXPECT_EQ(" " + std::to_string(pairs) + " ", lines[1]);
  // Two header lines, then the pairs, then at least one program line. With a count of 4 the pairs
  // fill lines[2] to lines[5] and the program starts at lines[6].
  ASSERT_GE(int(lines.size()), 2 + pairs + 1);
  EXPECT_EQ(lines[2], "\"\",\"\"");
  bool shout = false, literal = false;
  // Starts at 3 because the count includes the empty pair at lines[2].
  for (int i = 3; i < 2 + pairs; ++i) {
    const std::string& p = lines[size_t(i)];
    size_t comma = p.find("\",\"");
    ASSERT_TRUE(p.front() == '"' && p.back() == '"' && comma != std::string::npos) << p;
    // For "A","1", seven characters with its quotes, comma is 2: the name is substr(1, 1) and the
    // value is substr(5, 1).
    std::string name = p.substr(1, comma - 1), value = p.substr(comma + 3, p.size() - comma - 4);
    if (name == "SHOUT") shout = value.find('\x02') != std::string::npos;
    // A marker name is byte 1 and two counter bytes from 176 up. The casts are needed because char
    // may be signed, which would make those bytes negative.
    if (name.size() == 3 && name[0] == '\x01' && value == "there, you")
      literal = (unsigned char)name[1] >= 176 && (unsigned char)name[2] >= 176;
  }
  EXPECT_TRUE(shout) << "the procedure is carried as a variable";
  EXPECT_TRUE(literal) << "the literal is carried as a marker variable";
  // Program lines: tokenized, labels gone, no PROC line, no empty line.
  for (size_t i = size_t(2 + pairs); i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].empty());
    // Holds for this program because each of its lines begins with a keyword once the label is
    // gone.
    EXPECT_EQ(lines[i][0], '\x02') << lines[i];
    EXPECT_EQ(lines[i].find("ONWARD"), std::string::npos) << lines[i];
  }

  // PRUN compiles the source in memory the way the compiler does.
  Result source = RunVortan(d, "", "PRUN 'GAME.PRO'\r");
  Result compiled = RunVortan(d, "", "RUN 'GAME.PRX'\r");
  std::string expected = ProgramOutput(source.output, "PRUN 'GAME.PRO'");
  // The source run is compared with fixed text first. Otherwise two runs that failed in the same
  // way would count as equal.
  EXPECT_EQ(expected, "Hey there, you\r\ndone\r\n");
  EXPECT_EQ(ProgramOutput(compiled.output, "RUN 'GAME.PRX'"), expected);
}

// The list mixes a wild card with a plain name. B.PRO matches the wild card but already starts
// with the tag, and NONE.PRO does not exist; both are reported with a bell, and neither stops
// A.PRO from being compiled or changes the status 0.
TEST(TokenizedFileTest, WildCardsSkipAnAlreadyCompiledFile) {
  test::TempDir d;
  d.Write("A.PRO", "PRINT 'a'\r\n");
  d.Write("B.PRO", "VTN0098\r\n 0 \r\n");
  d.Write("C.TXT", "PRINT 'c'\r\n");
  Result r = RunVortan(d, "-PRX *.PRO NONE.PRO");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("A.PRO - [A.PRX]"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("B.PRO - VTN0098 This program is already compiled.\r\n\a"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("\aNONE.PRO - not found!\r\n"), std::string::npos);
  EXPECT_TRUE(d.Exists("A.PRX"));
  EXPECT_FALSE(d.Exists("B.PRX"));
  EXPECT_FALSE(d.Exists("C.PRX"));
}

// The same source goes through both modes, so the markers differ only in their high counter: 219
// (0xDB) in the library and 176 (0xB0) in the program. Pairs become variables when a file is read,
// so this keeps the literals of the two files apart.
TEST(TokenizedFileTest, LibraryModeNumbersLiteralsFrom219) {
  test::TempDir d;
  d.Write("TOOLS.PRO", "PRINT 'one' 'two'\r\n");
  d.Write("MAIN.PRO", "PRINT 'one' 'two'\r\n");
  RunVortan(d, "-LIB TOOLS.PRO");
  RunVortan(d, "-PRX MAIN.PRO");
  auto markers = [&](const std::string& file) {
    std::vector<std::string> names;
    // Picks the pairs whose name starts with byte 1 and takes the three marker bytes after the
    // quote. The size test comes first to keep the indexing in range.
    for (const std::string& l : SplitCrLf(d.Read(file)))
      if (l.size() > 4 && l[0] == '"' && l[1] == '\x01') names.push_back(l.substr(1, 3));
    return names;
  };
  EXPECT_EQ(markers("TOOLS.LIB"), (std::vector<std::string>{"\x01\xdb\xb0", "\x01\xdb\xb1"}));
  EXPECT_EQ(markers("MAIN.PRX"), (std::vector<std::string>{"\x01\xb0\xb0", "\x01\xb0\xb1"}));
}

TEST(TokenizedFileTest, NoFileListShowsTheUsage) {
  test::TempDir d;
  Result r = RunVortan(d, "-PRX");
  EXPECT_EQ(r.status, 0);
  // The usage text is searched for from the banner on, so it has to follow it.
  size_t at = r.output.find("The VORTAN Compiler");
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Compiler syntax:   VORTAN -ext filespec [filespec...]\r\n\r\n"
                          "Where 'ext' is the extension you want to give your compiled programs, "
                          "and\r\nthe filespec is any file name, wild card specification, or list "
                          "of files\r\nseparated by spaces.",
                          at),
            std::string::npos)
      << r.output;
}

TEST(TokenizedFileTest, ValuesReadBackWithBlanksKeptAnd254AsBlank) {
  test::TestHost t;
  t.dir().Write("V.PRX",
                "VTN0098\r\n 4 \r\n\"\",\"\"\r\n\"A\",\"  two  blanks \"\r\n"
                "\"B\",\"x\xfey\"\r\n\"C\",\"say \"hi\" now\"\r\n\x02"
                "3 A\r\n");
  // The count of 4 includes the empty pair, so A, B and C are set and one program line remains.
  EXPECT_EQ(ReadTokenizedFile(t.host(), t.dir().File("V.PRX")), 1);
  EXPECT_EQ(t.Variable("A"), "  two  blanks ");
  EXPECT_EQ(t.Variable("B"), "x y");
  // Quotes inside a value survive, so the value runs to the closing quote of the line and not to
  // the next quote.
  EXPECT_EQ(t.Variable("C"), "say \"hi\" now");
  EXPECT_EQ(t.host().program.lines[0], "VTN0098");
  // Byte 2 has a string piece of its own because a hex escape takes all the hex digits that follow
  // it: \x023 would be read as one escape.
  EXPECT_EQ(t.host().program.lines[1],
            "\x02"
            "3 A");
  EXPECT_EQ(t.host().program.highest_line, 1);
}

TEST(TokenizedFileTest, XsaveThenXloadKeepsTheLinesAfterTheFile) {
  test::TestHost t;
  EnterLine(t.host(), "1 PRINT 'first'");
  EnterLine(t.host(), "2 PRINT 'second'");
  t.Run("XSAVE 'S.PRX'");
  std::string saved = t.dir().Read("S.PRX");
  ASSERT_EQ(saved.compare(0, 9, "VTN0098\r\n"), 0) << saved;
  // XSAVE leaves the program in memory in its tokenized form, which is what XLOAD has to bring
  // back.
  const std::string compiled1 = t.host().program.lines[1];
  EXPECT_EQ(compiled1[0], '\x02');
  // Overwrites the program and clears the variables, so both the lines and the literals they print
  // can come only from the file.
  for (int i = 1; i <= 5; ++i) t.host().program.lines.Set(size_t(i), "OLD " + std::to_string(i));
  t.host().program.highest_line = 5;
  t.host().variables.Clear();
  t.Run("XLOAD 'S.PRX'");
  EXPECT_EQ(t.host().program.lines[1], compiled1);
  EXPECT_EQ(t.host().program.lines[3], "OLD 3");
  EXPECT_EQ(t.host().program.lines[5], "OLD 5");
  EXPECT_EQ(t.host().program.highest_line, 2);
  // Empties the leftover lines, so that RUN meets only the two that were loaded.
  t.host().program.lines.Set(3, {});
  t.host().program.lines.Set(4, {});
  t.host().program.lines.Set(5, {});
  t.host().config.system_prompt = "";
  t.console().Type("RUN\r");
  auto end = t.RunLoopUntilDone();
  EXPECT_NE(end.output.find("first\r\nsecond\r\n"), std::string::npos) << end.output;
}

// In these cases a file that ends before the promised pairs are complete gives 62, and one with
// more pairs or lines than there is room for gives 9. A count of 9 with two pairs present is thus
// 62. A negative count reads as no pairs, and a file that stops after the tag loads without an
// error.
TEST(TokenizedFileTest, BrokenFilesGiveTheirErrorsAndNeverCrash) {
  std::string million = "VTN0098\r\n 1000000 \r\n";
  for (int i = 0; i < 1000000; ++i) million += "\"V" + std::to_string(i) + "\",\"1\"\r\n";
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage.push_back(char((i * 7919 + 13) & 0xFF));
  struct Bad {
    const char* what;
    std::string bytes;
    int error;  // 0: reads without an error
  } cases[] = {
      {"empty", "", 62},
      {"tag only", "VTN0098\r\n", 0},
      {"truncated pairs", "VTN0098\r\n 3 \r\n\"\",\"\"\r\n\"A\",\"x", 62},
      {"count larger than the pairs", "VTN0098\r\n 9 \r\n\"\",\"\"\r\n\"A\",\"1\"\r\n", 62},
      {"unterminated quote", "VTN0098\r\n 2 \r\n\"\",\"\"\r\n\"A,1\r\nline\r\n", 62},
      {"a million pairs", million, 9},
      {"negative count", "VTN0098\r\n-5\r\nline\r\n", 0},
      {"more than 1000 lines", "VTN0098\r\n 0 \r\n" + std::string(3000, '\n'), 9},
      {"garbage", garbage, -1},
  };
  for (const Bad& b : cases) {
    test::TestHost t;
    t.dir().Write("B.PRX", b.bytes);
    int error = 0;
    try {
      ReadTokenizedFile(t.host(), t.dir().File("B.PRX"));
    } catch (const RunError& e) {
      error = e.code;
    }
    // Garbage has the code -1: it may end in any RunError or none.
    if (b.error >= 0) {
      EXPECT_EQ(error, b.error) << b.what;
    }
    // Checked after failed reads too: a file that overflows the table must not push its count past
    // the limit.
    EXPECT_LE(t.host().variables.count, VariableTable::kMax) << b.what;
  }
}

TEST(TokenizedFileTest, RunOfAnotherVersionSaysWrongVersion) {
  test::TestHost t;
  t.dir().Write("OLD.PRX", "VTN0097\r\n 0 \r\nline\r\n");
  // The message begins with the tag found in the file, here one version lower, and ends in a bell;
  // the program is not started.
  EXPECT_EQ(t.Run("RUN 'OLD.PRX'"), "VTN0097 Wrong version for tokenized program\r\n\a");
  EXPECT_FALSE(t.host().program.running);
}

}  // namespace
}  // namespace vortan
