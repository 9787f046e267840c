// The demo board's downloads through the real executable: a telnet caller
// goes to the file area (Ctrl-G, FILES), picks files, and takes one by
// XMODEM (lrzsz's rx) and one by ZMODEM from the board's door (sz to rz).
// A name that is not the area's never reaches the door's shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/CallerLine.h"
#include "support/Fakes.h"
#include "support/TelnetNode.h"
#include "support/TextFiles.h"
#include "support/TransferCaller.h"

namespace vortan {
namespace {

using test::DemoFile;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DemoDownloadTest, ACallerTakesFilesByXmodemAndByTheZmodemDoor) {
  for (const char* tool : {"/usr/bin/rx", "/usr/bin/sz", "/usr/bin/rz"})
    if (::access(tool, X_OK) != 0) GTEST_SKIP() << "lrzsz is not installed";
  test::TempDir board, caller_dir;
  for (const char* name :
       {"VORTAN.CFG", "MAIN.PRO", "BULLETIN.TXT", "FILES/FILES.LST", "FILES/RULES.TXT",
        "FILES/HELLO.PRO", "FILES/COUNT.PRO", "FILES/CP437.TXT"})
    board.Write(name, DemoFile(name));
  int port = test::FreePort();
  test::Node node(board, port, ",cp437");
  test::Reader connect;
  ASSERT_TRUE(connect.Connect(port, 30));
  int fd = ::dup(connect.fd());
  connect.Adopt(-1);
  test::TransferCaller line(fd, true, true);

  ASSERT_TRUE(line.WaitFor("What is your name? ", 30));
  line.Send("ann\r");
  ASSERT_TRUE(line.WaitFor("Main menu", 10));
  line.Send("\x07");
  ASSERT_TRUE(line.WaitFor("GO:", 10));
  line.Send("FILES\r");
  ASSERT_TRUE(line.WaitFor("Enter for every file: ", 10));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("press [ENTER] --> ", 10));
  line.Send("rules.txt hello.pro\r");
  ASSERT_TRUE(line.WaitFor("Picked for download: RULES.TXT HELLO.PRO", 10));

  // XMODEM: the board sends, the caller's rx receives.
  ASSERT_TRUE(line.WaitFor("or Enter for none: ", 10));
  line.Send("rules.txt\r");
  ASSERT_TRUE(line.WaitFor("Z for ZMODEM: ", 10)) << "lrzsz is installed: ZMODEM is offered";
  line.Send("x\r");
  ASSERT_TRUE(line.WaitFor("Ctrl-X twice cancels.\r\n", 10));
  EXPECT_EQ(line.Run("rx -c RULES.TXT", caller_dir.path(), 30), 0);
  ASSERT_TRUE(line.WaitFor("successful\r\n", 30));
  EXPECT_NE(line.shown().find("Transfer successful"), std::string::npos) << line.shown();
  std::string rules = DemoFile("FILES/RULES.TXT");
  std::string got = ReadFile(caller_dir.File("RULES.TXT"));
  EXPECT_EQ(got.substr(0, rules.size()), rules);
  EXPECT_EQ(got.size(), (rules.size() + 127) / 128 * 128) << "padded to whole blocks";

  // ZMODEM: the door runs sz, the caller's rz receives the file exactly.
  ASSERT_TRUE(line.WaitFor("or Enter for none: ", 10));
  line.Send("hello.pro\r");
  ASSERT_TRUE(line.WaitFor("Z for ZMODEM: ", 10));
  line.Send("z\r");
  ASSERT_TRUE(line.WaitFor("receives it by itself.\r\n", 10));
  EXPECT_EQ(line.Run("rz -q", caller_dir.path(), 30), 0);
  EXPECT_EQ(ReadFile(caller_dir.File("HELLO.PRO")), DemoFile("FILES/HELLO.PRO"));

  // A name of the caller's own making is refused before any shell sees it.
  ASSERT_TRUE(line.WaitFor("or Enter for none: ", 10));
  line.Send("x;touch hacked\r");
  EXPECT_TRUE(line.WaitFor("There is no X;TOUCH HACKED here.", 10));
  ASSERT_TRUE(line.WaitFor("or Enter for none: ", 10));
  line.Send("\r");
  ASSERT_TRUE(line.WaitFor("Press any key for the menu...", 10));
  line.Send(" ");
  EXPECT_TRUE(line.WaitFor("Signed on as Ann.", 10));
  EXPECT_FALSE(board.Exists("HACKED"));
  EXPECT_FALSE(board.Exists("hacked"));
  EXPECT_FALSE(board.Exists("ZMODEM.YES")) << "the check leaves nothing behind";
}

}  // namespace
}  // namespace vortan
