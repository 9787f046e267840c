// A record screen for a telnet caller through the real executable: the
// terminal's cursor keys edit the record, the screen the caller sees is
// rendered by the terminal emulator, and python3-dbfread reads the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/DbTestSupport.h"
#include "platform/ScreenImage.h"
#include "platform/ShadowScreen.h"
#include "support/FreePorts.h"
#include "support/TelnetNode.h"

namespace vortan {
namespace {

const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

// The bytes without the telnet negotiation.
std::string WithoutTelnet(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c != 255) {
      out += char(c);
      continue;
    }
    if (i + 1 >= in.size()) break;
    unsigned char cmd = static_cast<unsigned char>(in[i + 1]);
    if (cmd == 255) {
      out += char(255);
      ++i;
    } else if (cmd >= 251 && cmd <= 254) {
      i += 2;
    } else if (cmd == 250) {
      size_t se = in.find("\xff\xf0", i);
      i = se == std::string::npos ? in.size() : se + 1;
    } else {
      ++i;
    }
  }
  return out;
}

TEST(RecordScreensCallerTest, CallerEditsARecordWithTheTerminalsCursorKeys) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("PEOPLE.DBF", test::MakeTable({{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}},
                                        {"SMITH      42", "JONES       7"}));
  d.Write("MAIN.PRO",
          "USE 'PEOPLE'\r\nFORMAT\r\nCOLOR 2 0\r\nCLS\r\nGET 1\r\nEDIT\r\nLOCATE 20 1\r\n"
          "PRINT 'saved'\r\nGET 2\r\nEDIT\r\nLOCATE 21 1\r\nPRINT 'left'\r\nUSE\r\nLOGOUT\r\n");
  int port = test::FreePort();
  test::Node node(d, port);
  test::Caller c;
  ASSERT_TRUE(c.Connect(port, 30));
  ASSERT_TRUE(c.WaitFor("SMITH", 30)) << c.received();
  // Right, then X: inserted after the S. Down to AGE, 5 over its value,
  // F10 saves.
  c.Send("\x1b[C");
  ::poll(nullptr, 0, 600);
  c.Send("X");
  c.Send("\x1b[B");
  ::poll(nullptr, 0, 600);
  c.Send("5");
  c.Send("\x1b[21~");  // F10 from this terminal is no key the form knows
  ::poll(nullptr, 0, 600);
  c.Send("\x0e");  // Ctrl-N saves
  ASSERT_TRUE(c.WaitFor("saved", 10)) << c.received();
  ASSERT_TRUE(c.WaitFor("JONES", 10));
  ShadowScreen screen;
  ScreenFeed feed;
  feed.Feed(screen, WithoutTelnet(c.received()));
  EXPECT_EQ(screen.RowText(1), "       NAME:JONES");
  EXPECT_EQ(screen.RowText(2), "        AGE:7");
  EXPECT_EQ(screen.CellAt(1, 8).foreground, 2);   // the label in the screen's colours
  EXPECT_EQ(screen.CellAt(1, 13).background, 7);  // the area in the field's
  EXPECT_EQ(screen.CursorRow(), 1);               // editing NAME, at its start
  EXPECT_EQ(screen.CursorColumn(), 13);
  // A lone ESC leaves the second record as it was.
  c.Send("Q");
  ::poll(nullptr, 0, 100);
  c.Send("\x1b");
  ASSERT_TRUE(c.WaitFor("left", 10)) << c.received();
  c.HangUp();

  if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-dbfread not available";
  std::string command = "cd " + d.path() +
                        " && /usr/bin/python3 -c \"import dbfread; "
                        "[print(r['NAME'], r['AGE']) for r in dbfread.DBF('PEOPLE.DBF')]\"";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  EXPECT_EQ(out, "SXMITH 5\nJONES 7\n");
}

}  // namespace
}  // namespace vortan
