// Callers' terminals against the real executable through the virtual
// modem: a caller who rings while the host is still resetting the modem.
#include <gtest/gtest.h>

#include <string>

#include "support/Fakes.h"
#include "support/TelnetNode.h"

namespace vortan {
namespace {

const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

// The caller is taken as soon as the node listens, while its host still
// resets the modem (as after the last call's hang-up): with rings every
// 200 ms the caller must still be answered and served, not hung up on
// because the rings swamped the host's modem dialogue.
TEST(CallerTerminalTest, CallerRingingDuringTheModemResetIsServedWithAShortRing) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n");
  int port = test::FreePort();
  test::Node node(d, port, ",ring=200");
  test::Caller c;
  ASSERT_TRUE(c.Connect(port, 30));
  ASSERT_TRUE(c.WaitFor("Name? ", 30)) << c.received() << d.Read("host.log");
  c.Send("Bob\r");
  EXPECT_TRUE(c.WaitFor("Hi Bob\r\n", 10)) << c.received();
  EXPECT_EQ(d.Read("host.log").find("No response from modem"), std::string::npos);
}

}  // namespace
}  // namespace vortan
