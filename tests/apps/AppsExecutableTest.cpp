// The line editor and the file list through the real executable: the
// operator editing with piped keys, and a telnet caller paging a file
// list, read back as the caller's terminal shows it.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/CallerLine.h"
#include "platform/ShadowScreen.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

TEST(AppsExecutableTest, TheOperatorEditsAFileWithPipedKeys) {
  test::TempDir d;
  d.Write("VORTAN.CFG", test::kLineConfig);
  d.Write("MAIN.PRO", "PRINT 'board'\r\n");
  // Typed ahead, so no L: a waiting key would stop the listing.
  test::PipedRun r = test::RunExecutable(d.path(), "",
                                         "EDLIN 'NOTE.TXT'\rA\rfirst\rsecond\rthird\r\r"
                                         "2\rSECOND\rI1\rzero\r\rD4\rN notes.txt\rE\r"
                                         "EDLIN 'NOTE.TXT'\rQ\r"
                                         "EDLIN 'MAIN.PRO'\rD1\rQ\r");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("*D4\r\nLine 4 deleted.\r\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" 3 lines written to notes.txt\r\n"), std::string::npos) << r.output;
  EXPECT_EQ(d.Read("NOTES.TXT"), "zero\r\nfirst\r\nSECOND\r\n");
  // Saved under the new name only; Q writes nothing.
  EXPECT_FALSE(d.Exists("NOTE.TXT"));
  EXPECT_EQ(d.Read("MAIN.PRO"), "PRINT 'board'\r\n");
  EXPECT_EQ(r.output.find("!ERROR"), std::string::npos) << r.output;
}

// What a terminal shows of `bytes`: telnet commands taken out first.
std::string ScreenOf(const std::string& bytes, ShadowScreen& screen) {
  std::string plain;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\xff') {
      plain += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\xfa') {
      size_t end = bytes.find("\xff\xf0", i);
      i = end == std::string::npos ? bytes.size() : end + 1;
    } else {
      i += 2;
    }
  }
  screen.Feed(plain);
  std::string text;
  for (int r = 1; r <= ShadowScreen::kRows; ++r) text += screen.RowText(r) + "\n";
  return text;
}

TEST(AppsExecutableTest, ATelnetCallerPagesTheFileListAndPicksFiles) {
  test::TempDir d;
  d.Write("VORTAN.CFG", test::kLineConfig);
  d.Write("MAIN.PRO", "SET F PCBTYPE 'FILES.LST' ''\r\nPRINT 'You chose ' F '.'\r\nLOGOUT\r\n");
  std::string list = "Files of the board\r\n==================\r\n";
  for (int i = 1; i <= 18; ++i)
    list += "F" + std::to_string(i) + ".ZIP  file " + std::to_string(i) + "\r\n";
  list += "BIG.ZIP  one\r\n  | two\r\n  | three\r\nLAST.ZIP  the end\r\n";
  d.Write("FILES.LST", list);
  // A telnet caller on the host's standard input and output, as inetd
  // hands one over.
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"}, {"VORTAN_COM1=stdio,telnet"},
                   sv[1], sv[1]);
  ::close(sv[1]);
  test::Reader c(sv[0]);
  const std::string more = "[S]top, [N]on-stop, [D]ownload, or [ENTER] for more --> ";
  const std::string end = "(End of List) .. Enter selection(s) or press [ENTER] --> ";
  ASSERT_TRUE(c.WaitFor(more, 30)) << c.received() << d.Read("host.log");
  size_t top = c.received().find("Files of the board");
  ASSERT_NE(top, std::string::npos);
  ShadowScreen first;
  std::string page = ScreenOf(c.received().substr(top), first);
  EXPECT_EQ(first.RowText(1), "Files of the board") << page;
  EXPECT_EQ(first.RowText(3), "F1.ZIP  file 1") << page;
  EXPECT_EQ(first.RowText(20), "F18.ZIP  file 18") << page;
  EXPECT_EQ(first.RowText(21), more.substr(0, more.size() - 1)) << page;
  // The three-line entry waits for the next page.
  EXPECT_EQ(page.find("BIG.ZIP"), std::string::npos) << page;
  EXPECT_EQ(c.received().find(end), std::string::npos);

  size_t before = c.received().size();
  c.Send("\r");
  ASSERT_TRUE(c.WaitFor(end, 10)) << c.received();
  ShadowScreen second;
  page = ScreenOf(c.received().substr(before), second);
  EXPECT_EQ(second.RowText(1), "Files of the board") << page;
  EXPECT_EQ(second.RowText(2), "==================") << page;
  EXPECT_EQ(second.RowText(3), "BIG.ZIP  one") << page;
  EXPECT_EQ(second.RowText(4), "    two") << page;
  EXPECT_EQ(second.RowText(5), "    three") << page;
  EXPECT_EQ(second.RowText(6), "LAST.ZIP  the end") << page;
  EXPECT_EQ(page.find("F18.ZIP"), std::string::npos) << page;

  c.Send("big.zip last.zip\r");
  EXPECT_TRUE(c.WaitFor("You chose BIG.ZIP LAST.ZIP.\r\n", 10)) << c.received();
  EXPECT_EQ(host.Wait(10), 0);
  EXPECT_TRUE(c.WaitClosed(5));
}

// A caller at privilege level 0 edits the file the script names, and no
// other: N changes nothing, so the board's script stays as it was.
TEST(AppsExecutableTest, ACallerEditsOnlyTheFileTheScriptNames) {
  test::TempDir d;
  d.Write("VORTAN.CFG", test::kLineConfig);
  const std::string script = "EDLIN 'MSG.TXT'\r\nPRINT 'Back.'\r\nLOGOUT\r\n";
  d.Write("MAIN.PRO", script);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"}, {"VORTAN_COM1=stdio,telnet"},
                   sv[1], sv[1]);
  ::close(sv[1]);
  test::Reader c(sv[0]);
  ASSERT_TRUE(c.WaitFor("New file.\r\n*", 20)) << c.received();
  // One answer at a time, each once the editor asks for it.
  const std::pair<const char*, const char*> steps[] = {
      {"A\r", "1 "},         {"PRINT 'owned'\r", "2 "},         {"\r", "Append finished.\r\n*"},
      {"N MAIN.PRO\r", "*"}, {"E\r", "written to MSG.TXT\r\n"},
  };
  for (const auto& [typed, reply] : steps) {
    size_t before = c.received().size();
    c.Send(typed);
    ASSERT_TRUE(c.WaitFor(reply, 10)) << typed << c.received().substr(before);
  }
  EXPECT_TRUE(c.WaitFor("Back.\r\n", 10)) << c.received();
  EXPECT_EQ(host.Wait(10), 0);
  EXPECT_EQ(d.Read("MAIN.PRO"), script);
  EXPECT_EQ(d.Read("MSG.TXT"), "PRINT 'owned'\r\n");
}

// A caller who drops in the middle of an edit or a listing ends the call
// there: the file keeps its old text, the script does not run on past
// the statement, and the host ends so the node is free again.
TEST(AppsExecutableTest, ACallerWhoDropsMidwayEndsTheCallThere) {
  struct Case {
    const char* statement;
    std::vector<std::pair<const char*, const char*>> steps;  // typed, then awaited
  };
  const std::string more = "[S]top, [N]on-stop, [D]ownload, or [ENTER] for more --> ";
  const Case cases[] = {
      {"EDLIN 'DOC.TXT'", {{"", "*"}, {"A\r", "2 "}, {"two\r", "3 "}}},
      {"SET F PCBTYPE 'FILES.LST' ''", {{"", more.c_str()}}},
      // Non-stop: the rest of a long list is still on its way.
      {"SET F PCBTYPE 'FILES.LST' ''", {{"", more.c_str()}, {"N\r", "F30.ZIP"}}},
  };
  std::string list = "Files\r\n=====\r\n";
  for (int i = 1; i <= 20000; ++i) list += "F" + std::to_string(i) + ".ZIP  a file\r\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    test::TempDir d;
    d.Write("VORTAN.CFG", test::kLineConfig);
    d.Write("DOC.TXT", "one\r\n");
    d.Write("FILES.LST", list);
    d.Write("MAIN.PRO", std::string(k.statement) + "\r\nEXECUTE 'echo on > RAN.TXT'\r\nLOGOUT\r\n");
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"},
                     {"VORTAN_COM1=stdio,telnet"}, sv[1], sv[1]);
    ::close(sv[1]);
    test::Reader c(sv[0]);
    for (const auto& [typed, reply] : k.steps) {
      size_t before = c.received().size();
      c.Send(typed);
      ASSERT_TRUE(c.WaitFor(reply, 20)) << typed << c.received().substr(before);
    }
    ::shutdown(sv[0], SHUT_RDWR);
    EXPECT_EQ(host.Wait(20), 0);
    EXPECT_EQ(d.Read("DOC.TXT"), "one\r\n");
    EXPECT_FALSE(d.Exists("RAN.TXT"));
  }
}

}  // namespace
}  // namespace vortan
