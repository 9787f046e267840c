// The real executable with keys piped into it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/Fakes.h"

namespace vortan {
namespace {

using Result = test::PipedRun;

// Nine lines in the order the start-up dialog writes them, as DialogCreatesTheNineLineFile
// expects: the opening rate first, the prompt eighth and a statement last.
const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

// Writes the configuration anew before each run. Tests that want the dialog or a file of their own
// pass false for with_config, or it would be overwritten.
Result RunPiped(const std::string& dir, const std::string& keys, const std::string& args = "",
                bool with_config = true) {
  if (with_config) {
    FILE* c = std::fopen((dir + "/VORTAN.CFG").c_str(), "wb");
    std::fputs(kConfig, c);
    std::fclose(c);
  }
  return test::RunExecutable(dir, args, keys);
}

TEST(ExecutableTest, PipedStatementsRunAndTheHostEndsAtEndOfInput) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "PRINT LEFT 'abcdef' 3\r");
  EXPECT_EQ(r.status, 0);
  // The typed line is echoed, then the statement's output follows.
  EXPECT_NE(r.output.find("PRINT LEFT 'abcdef' 3\r\nabc\r\n"), std::string::npos) << r.output;
}

TEST(ExecutableTest, ErrorsAreReportedAndTheNextLineIsRead) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "PRINT X.Y\rCPRINT 'after'\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("(103) Invalid MAP field"), std::string::npos) << r.output;
  // The echo of the typed line has a quote after the word, so only the statement's own output
  // matches.
  EXPECT_NE(r.output.find("after\r\n"), std::string::npos);
}

TEST(ExecutableTest, ArbitraryBytesDoNotCrashIt) {
  test::TempDir d;
  std::string keys;
  // 7919 is odd, so 256 successive products take every byte value once, control characters
  // included; the largest, 4095 * 7919, still fits a 32-bit int.
  for (int i = 0; i < 4096; ++i) keys.push_back(char((i * 7919) & 0xFF));
  keys += "\rPRINT 'alive'\r";
  Result r = RunPiped(d.path(), keys);
  EXPECT_EQ(r.status, 0);
}

TEST(StartupTest, DialogCreatesTheNineLineFile) {
  test::TempDir d;
  // A bad rate and a bad prompt choice are asked again; empty answers take
  // the defaults; a missing trailing backslash is added.
  Result r = RunPiped(d.path(), "9999\r24\r\r\rF:\\OLM\r\r\r\\MAIL\\\r6\r\r2\rEND\r", "", false);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("VORTAN.CFG not found.  You must create it now."), std::string::npos);
  // Of the twelve answers, 9999, 6 and the empty one after 6 leave no line, which makes nine.
  EXPECT_EQ(d.Read("VORTAN.CFG"),
            "24\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\nF:\\OLM\\\r\n\\\r\nCOMMON.VAR\r\n"
            "\\MAIL\\\r\n^0^B^m^rHOST^m> ^w\r\nEND\r\n");
  size_t asked = 0;
  for (size_t p = 0; (p = r.output.find("Enter opening baud rate", p)) != std::string::npos; ++p)
    ++asked;
  // Once for 9999 and once more for 24.
  EXPECT_EQ(asked, 2u);
  asked = 0;
  for (size_t p = 0; (p = r.output.find("Select --> ", p)) != std::string::npos; ++p) ++asked;
  // Once each for 6, the empty answer and 2.
  EXPECT_EQ(asked, 3u);
}

TEST(StartupTest, BannerAndRevisionLine) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "");
  // The escape sequences clear the screen, home the cursor and set bold and cyan before the name.
  EXPECT_NE(r.output.find("\x1b[2J\x1b[;f\x1b[1m\x1b[36m\b\b\b\b\b\b\b\b\b\bVORTAN"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("v.98\r\n"), std::string::npos);
  EXPECT_NE(r.output.find("rv 02.01.94\r\n"), std::string::npos);
}

TEST(StartupTest, ShortConfigurationIsInputPastEnd) {
  test::TempDir d;
  FILE* c = std::fopen((d.path() + "/VORTAN.CFG").c_str(), "wb");
  // Two of the nine lines, so reading the third meets the end of the file.
  std::fputs("2400\r\nN,8,1\r\n", c);
  std::fclose(c);
  Result r = RunPiped(d.path(), "", "", false);
  EXPECT_NE(r.output.find("(62) Input Past End"), std::string::npos) << r.output;
}

TEST(StartupTest, CommandTailStatementRunsFirstInUpperCase) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "PRINT 'next'\r", "\"print 'tail'\"");
  // The tail is upper-cased before it runs, literals included.
  EXPECT_NE(r.output.find("TAIL\r\n"), std::string::npos) << r.output;
  EXPECT_LT(r.output.find("TAIL"), r.output.find("next\r\n"));
}

TEST(StartupTest, QuitEndsTheHostWithTheReport) {
  test::TempDir d;
  Result r = RunPiped(d.path(), "QUIT\rPRINT 'never'\r");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("END RUN: (99) System exit"), std::string::npos);
  // The line break matters: an echo of PRINT 'never' would have a quote before it, so this finds
  // only output the statement produced.
  EXPECT_EQ(r.output.find("never\r\n"), std::string::npos);
}

TEST(StartupTest, RunningAProgramFromTheDirectory) {
  test::TempDir d;
  d.Write("MAIN.BBS", "PRINT 'from bbs'\r\nGOSUB SUB\r\nEND\r\nSUB PRINT 'sub'\r\nRETURN\r\n");
  Result r = RunPiped(d.path(), "RUN 'main'\r");
  EXPECT_NE(r.output.find("from bbs\r\nsub\r\n"), std::string::npos) << r.output;
  // The same directory serves again, so MAIN.BBS is there and only the name asked for is missing.
  Result missing = RunPiped(d.path(), "RUN 'NOSUCH'\r");
  EXPECT_NE(missing.output.find("File Not Found.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vortan
