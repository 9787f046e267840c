// The demo board's file area: reached with Ctrl-G and FILES, its list read
// by PCBTYPE as a caller's terminal shows it, a search, and the names
// picked coming back to the script.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "platform/ShadowScreen.h"
#include "support/Fakes.h"
#include "support/TextFiles.h"

namespace vortan {
namespace {

using test::DemoFile;

const char* const kBoardFiles[] = {"MAIN.PRO",        "BULLETIN.TXT",    "FILES/FILES.LST",
                                   "FILES/RULES.TXT", "FILES/HELLO.PRO", "FILES/COUNT.PRO",
                                   "FILES/CP437.TXT"};

const std::string kEnd = "(End of List) .. Enter selection(s) or press [ENTER] --> ";

// The operator signs on as Ann, jumps to the file area, searches for
// `wanted` and answers `picked` at the list's prompt; each line is typed
// once the board waits for it.
std::string VisitFileArea(test::TestHost& t, const std::string& wanted, const std::string& picked) {
  for (const char* name : kBoardFiles) t.dir().Write(name, DemoFile(name));
  t.host().config.system_prompt = "";
  t.console().Type("RUN 'MAIN'\r");
  double when = t.clock().monotonic;
  for (const std::string& keys :
       std::vector<std::string>{"Ann\r", "\x07", "FILES\r", wanted + "\r", picked + "\r", " "})
    t.console().TypeAt(when += 1, keys);
  return t.RunLoopUntilDone().output;
}

// The screen as it stood when the end-of-list prompt was shown.
std::string ScreenAtTheEnd(const std::string& output, ShadowScreen& screen) {
  size_t end = output.find(kEnd);
  screen.Feed(output.substr(0, end == std::string::npos ? output.size() : end + kEnd.size()));
  std::string text;
  for (int r = 1; r <= ShadowScreen::kRows; ++r) text += screen.RowText(r) + "\n";
  return text;
}

TEST(DemoFileAreaTest, EveryFileIsListedAndTheNamesPickedComeBack) {
  test::TestHost t;
  std::string out = VisitFileArea(t, "", "hello.pro count.pro");
  ShadowScreen s;
  std::string shown = ScreenAtTheEnd(out, s);
  EXPECT_EQ(s.RowText(1), "VORTAN demo board - the file area") << shown;
  EXPECT_EQ(s.RowText(2), "Name         Size  Description") << shown;
  EXPECT_EQ(s.RowText(3).rfind("RULES.TXT", 0), 0u) << shown;
  EXPECT_EQ(s.RowText(5), "                     Run it at the command prompt with RUN 'HELLO'.")
      << shown;
  EXPECT_EQ(s.RowText(9), kEnd.substr(0, kEnd.size() - 1)) << shown;
  EXPECT_NE(out.find("Picked for download: HELLO.PRO COUNT.PRO"), std::string::npos) << out;
  // Each file the list names is there to be sent.
  std::string list = DemoFile("FILES/FILES.LST");
  for (const char* name : {"RULES.TXT", "HELLO.PRO", "COUNT.PRO", "CP437.TXT"}) {
    EXPECT_NE(list.find(name), std::string::npos) << name;
    EXPECT_FALSE(DemoFile(std::string("FILES/") + name).empty()) << name;
  }
  EXPECT_EQ(out.find("!ERROR"), std::string::npos) << out;
}

TEST(DemoFileAreaTest, ASearchShowsOnlyTheEntriesHoldingTheWord) {
  test::TestHost t;
  std::string out = VisitFileArea(t, "box", "");
  ShadowScreen s;
  std::string shown = ScreenAtTheEnd(out, s);
  EXPECT_EQ(s.RowText(3).rfind("CP437.TXT", 0), 0u) << shown;
  EXPECT_EQ(s.RowText(4), "                     the box and line characters among them.") << shown;
  EXPECT_EQ(s.RowText(5), kEnd.substr(0, kEnd.size() - 1)) << shown;
  EXPECT_EQ(shown.find("RULES.TXT"), std::string::npos) << shown;
  EXPECT_NE(out.find("No files picked."), std::string::npos) << out;
}

}  // namespace
}  // namespace vortan
