// Text that came from a caller is shown as it came: no at-function,
// variable reference or caret code in it expands, along the paths a typed
// line takes to the screen, while the script's own codes around it still
// do. The two attacks: an on-line message that logs its recipient out, and
// a name that made the demo board show the home directory and its
// configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/Host.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"

using namespace std::string_literals;

namespace vortan {
namespace {

// What the caller types: an at-function, a reference and a caret code,
// each of which shows something else when it expands.
const std::string kTyped = "@chr(126)<v>^b";

struct PathCase {
  const char* name;
  std::vector<std::string> program;  // runs after INPUT N has read kTyped
  std::string shown;                 // what the program's output must be
};

TEST(CallerTextTest, ShownUnexpandedAlongEveryPath) {
  const std::string upper = "@CHR(126)<V>^B";
  const PathCase cases[] = {
      {"print", {"PRINT N"}, kTyped + "\r\n"},
      {"prompt", {"PROMPT N"}, kTyped},
      {"set", {"SET M N", "PRINT M"}, kTyped + "\r\n"},
      {"concatenation",
       {"PRINT '^B@LOCATE(5,10)<V>[' & N & ']@CHR(33)'"},
       "\x1b[1m\x1b[5;10fval[" + kTyped + "]!\r\n"},
      {"concatenation kept in a variable",
       {"SET M '@CHR(62)' & N & '^0'", "PRINT M"},
       ">" + kTyped + "\x1b[0m\r\n"},
      {"separate arguments", {"PRINT '@CHR(60)' N '@CHR(62)'"}, "<" + kTyped + ">\r\n"},
      {"reference in the script's text",
       {"PRINT '^BHi <N>, <V>@CHR(33)'"},
       "\x1b[1mHi " + kTyped + ", val!\r\n"},
      {"reference through a variable holding a reference",
       {"SET R '<N>'", "PRINT '<R>'"},
       kTyped + "\r\n"},
      {"upper", {"PRINT UPPER N"}, upper + "\r\n"},
      {"left", {"PRINT LEFT N 9"}, "@chr(126)\r\n"},
      {"mid", {"PRINT MID N 1 9"}, "@chr(126)\r\n"},
      {"right", {"PRINT RIGHT N 5"}, "<v>^b\r\n"},
      {"left of the whole", {"PRINT LEFT N 99"}, kTyped + "\r\n"},
      {"left of a joined text", {"PRINT LEFT '@CHR(33)' & N 12"}, "@CHR(33)@chr\r\n"},
      {"caps", {"PRINT CAPS N"}, "@chr(126)<v>^b\r\n"},
      {"string statements nested and kept",
       {"SET M LEFT UPPER N 9", "SET M M & '@CHR(33)'", "PRINT M"},
       "@CHR(126)!\r\n"},
      {"global",
       {"GLOBAL 2 N", "PRINT GLOBAL 2", "PRINT '@GLOBAL(2)'"},
       kTyped + "\r\n" + kTyped + "\r\n"},
      {"record field", {"MAP R 14 14 F", "SET R.F N", "PRINT R.F"}, kTyped + "\r\n"},
      {"input prompt", {"INPUT N '@CHR(62)' X", "PRINT X"}, kTyped + ">second\r\nsecond\r\n"},
      {"type file", {"TYPE 'SHOW.TYP'"}, "Name: " + kTyped + " ! !\r\n"},
      {"reassigned by the script", {"SET N '@CHR(33)^B'", "PRINT N"}, "!\x1b[1m\r\n"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestHost t;
    AssignVariable(t.host(), "V", "val");
    t.dir().Write("SHOW.TYP", "Name: <N> @CHR(33) @CHR(33)\r\n$PRINT ''\r\n");
    std::vector<std::string> program = {"INPUT N", "PRINT '|'"};
    program.insert(program.end(), c.program.begin(), c.program.end());
    auto e = t.RunProgram(program, kTyped + "\rsecond\r");
    size_t bar = e.output.find("|\r\n");
    ASSERT_NE(bar, std::string::npos) << e.output;
    std::string shown = e.output.substr(bar + 3);
    EXPECT_EQ(shown.substr(0, c.shown.size()), c.shown) << shown;
    EXPECT_EQ(shown.find('~'), std::string::npos) << shown;
  }
}

TEST(CallerTextTest, WrittenToAFileAsTyped) {
  test::TestHost t;
  t.RunProgram({"INPUT N", "OPEN 'O' F 'W.TXT'", "WRITE F '@CHR(33)' & N", "CLOSE F"},
               "@getfile(VORTAN.CFG)\r");
  EXPECT_EQ(t.dir().Read("W.TXT"), "!@getfile(VORTAN.CFG)");
}

TEST(CallerTextTest, KeysAndLinesJoinedStayTheCallers) {
  test::TestHost t;
  auto e =
      t.RunProgram({"SET K CWAIT", "INPUT R", "PRINT '|' & K & R & '@CHR(33)'"}, "@chr(126)\r");
  EXPECT_NE(e.output.find("|@chr(126)!\r\n"), std::string::npos) << e.output;
}

TEST(CallerTextTest, MenusShowTheCallersItemsAndName) {
  test::TestHost t;
  auto e = t.RunProgram({"INPUT N", "GLOBAL 1 N", "ITEM 1 N", "ITEM 2 '@CHR(33)'",
                         "WINDOW 5 5 8 40 N", "ITEM 1 N", "MENU 5 5 8 40 'M'"},
                        kTyped + "\r\r");
  EXPECT_EQ(e.output.find('~'), std::string::npos) << e.output;
  EXPECT_NE(e.output.find("  " + kTyped), std::string::npos);       // the item
  EXPECT_NE(e.output.find("[" + kTyped + "]"), std::string::npos);  // the name
  EXPECT_NE(e.output.find("  !"), std::string::npos);               // the script's own item expands
}

// Two nodes: ALICE's message reaches BOB through the message file and is
// shown at his next line input. Before, its @LOGOUT() ended his session.
TEST(CallerTextTest, OnLineMessageIsDeliveredAsSent) {
  test::TestHost alice, bob;
  for (test::TestHost* t : {&alice, &bob}) {
    std::filesystem::create_directory(t->dir().File("OLM"));
    t->host().config.olm_directory = "\\OLM\\";
  }
  alice.host().session.entries[1] = "ALICE";
  const std::string text = "@LOGOUT()^B<V>@ENVIRON(HOME)";
  alice.RunProgram({"INPUT 'Message: ' TEXT", "OLM 'BOB' TEXT"}, text + "\r");
  std::string file = alice.dir().Read("OLM/BOB.OLM");
  ASSERT_EQ(file, "FROM ALICE:" + text + "\r\n");

  bob.dir().Write("OLM/BOB.OLM", file);
  bob.host().session.entries[1] = "BOB";
  bob.host().env = [](const std::string& name) { return name == "HOME" ? "/home/bob"s : ""s; };
  AssignVariable(bob.host(), "V", "secret");
  bob.host().input.olm_polling = true;
  bob.console().Type("still here\r");
  bob.console().TakeOutput();
  EXPECT_EQ(ReadLine(bob.host()), "still here");
  std::string out = bob.console().TakeOutput();
  // The delivery's own at-functions place the message; the message is shown as sent.
  EXPECT_NE(out.find("\x1b[s\x1b[22;1fFROM ALICE:" + text + "\x1b[u"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret"), std::string::npos);
  EXPECT_EQ(out.find("/home/bob"), std::string::npos);
  EXPECT_FALSE(bob.dir().Exists("OLM/BOB.OLM"));
}

std::string ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The demo board, with a name that reads the environment and a file.
TEST(CallerTextTest, DemoBoardShowsAHostileNameAsTyped) {
  test::TestHost t;
  t.dir().Write("MAIN.PRO", ReadSource(VORTAN_SOURCE_DIR "/demo/MAIN.PRO"));
  t.dir().Write("VORTAN.CFG", "2400\r\nSECRET-CONFIGURATION\r\n");
  t.host().env = [](const std::string& name) { return name == "HOME" ? "/home/sysop"s : ""s; };
  const std::string name = "@ENVIRON(HOME) @GETFILE(VORTAN.CFG)";
  t.host().config.system_prompt = "";
  t.console().Type("RUN 'MAIN'\r" + name + "\r4");
  auto e = t.RunLoopUntilDone();
  EXPECT_EQ(e.output.find("/home/sysop"), std::string::npos) << e.output;
  EXPECT_EQ(e.output.find("SECRET-CONFIGURATION"), std::string::npos) << e.output;
  // The greeting, the menu's header and the goodbye show the name as
  // GLOBAL 1 CAPS NAME made it.
  const std::string shown = "@environ(home) @getfile(vortan.cfg)";
  EXPECT_NE(e.output.find("Hello, " + shown + "."), std::string::npos) << e.output;
  EXPECT_NE(e.output.find("Goodbye, " + shown + ".  Call again!"), std::string::npos) << e.output;
  EXPECT_NE(e.output.find("[" + shown + "]"), std::string::npos) << e.output;
}

}  // namespace
}  // namespace vortan
