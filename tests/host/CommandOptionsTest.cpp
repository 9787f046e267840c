// The two-dash options before the DOS-style command tail, the node
// manager's settings file, and its table of nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CommandOptions.h"
#include "host/NodeManager.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// Checks the command line and the node manager at three levels: parsing alone, the real
// executable's exit status and output, and the settings file and node table used directly.
// ParseCommandOptions reports through its result, where the error text, the manager flag and the
// start of the tail are filled independently, so a bad value can still leave the manager flag set.
// The settings and table tests are sequences: each expectation depends on the calls before it.
// Tests that touch files work in a temporary directory of their own.
TEST(CommandOptionsTest, OptionsComeFirstAndTheRestIsTheTail) {
  struct Case {
    std::vector<std::string> args;
    // Index of the first argument left for the tail. It equals the number of arguments when the
    // options use them all, and a lone "--" is itself consumed, so {"--", "--help"} gives 1.
    size_t tail_start;
    bool manager;
    std::string error;  // a part of it; empty: no error
  };
  const Case cases[] = {
      {{}, 0, false, ""},
      {{"COM1:", "/DIRECT=9600"}, 0, false, ""},
      // One dash is compile mode, as always.
      {{"-PRX", "GAME.PRO"}, 0, false, ""},
      {{"--help", "COM1:"}, 1, false, ""},
      {{"--", "--help"}, 1, false, ""},
      {{"RUN", "'--nodes'"}, 0, false, ""},
      {{"--nodes", "4", "--listen", "0.0.0.0:2323"}, 4, true, ""},
      {{"--nodes=4", "--listen=2323", "--busy", "Full up."}, 4, true, ""},
      {{"--nodes", "0", "--listen", "2323"}, 4, true, "nodes"},
      {{"--nodes", "x"}, 2, true, "nodes"},
      {{"--listen", "host:99999"}, 2, true, "listen"},
      {{"--nodes"}, 1, false, "needs a value"},
      {{"--frobnicate"}, 1, false, "unknown option --frobnicate"},
      {{"--nodes", "2", "--listen", "2323", "COM1:"}, 4, true, "no command tail"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    CommandOptions o = ParseCommandOptions(c.args);
    EXPECT_EQ(o.tail_start, c.tail_start) << shown;
    // Compared for the failing cases too: "--nodes x" already selects the manager, while "--nodes"
    // without a value does not.
    EXPECT_EQ(o.manager, c.manager) << shown;
    if (c.error.empty()) {
      EXPECT_EQ(o.error, "") << shown;
    } else {
      EXPECT_NE(o.error.find(c.error), std::string::npos) << shown << ": " << o.error;
    }
  }
}

TEST(CommandOptionsTest, ManagerSettingsAreTaken) {
  // The bracketed address contains colons of its own and must come through whole, port included.
  CommandOptions o = ParseCommandOptions(
      {"--nodes", "3", "--listen", "[::1]:2323", "--busy", "Full.", "--rate", "2400"});
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.nodes.nodes, 3);
  EXPECT_EQ(o.nodes.listen, "[::1]:2323");
  EXPECT_EQ(o.nodes.busy_text, "Full.");
  EXPECT_EQ(o.nodes.rate, 2400);
  // With no --busy given, the default text stands.
  EXPECT_EQ(ParseCommandOptions({"--nodes", "1"}).nodes.busy_text,
            "All nodes are busy.  Please call back later.");
}

// --help and --version end at once with status 0 and leave the directory
// as it was: no configuration dialog, no file written.
TEST(CommandOptionsTest, HelpAndVersionTouchNothing) {
  const struct {
    const char* args;
    const char* shows;
  } cases[] = {{"--help", "Usage: vortan"}, {"--version", "v.98 rv 02.01.94"}};
  for (const auto& c : cases) {
    test::TempDir d;
    test::PipedRun r = test::RunExecutable(d.path(), c.args, "");
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output;
    // The directory starts without a configuration, so a mention of the file name would show that
    // startup had gone on to look for one.
    EXPECT_EQ(r.output.find("VORTAN.CFG"), std::string::npos) << r.output;
    EXPECT_FALSE(d.Exists("VORTAN.CFG")) << c.args;
  }
}

TEST(CommandOptionsTest, AnUnknownOptionEndsWithALineOnStandardError) {
  test::TempDir d;
  test::PipedRun r = test::RunExecutable(d.path(), "--nodez 2", "");
  // Status 2 tells a usage error from the 0 of --help and --version.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("vortan: unknown option --nodez"), std::string::npos) << r.output;
  EXPECT_FALSE(d.Exists("VORTAN.CFG"));
}

TEST(NodeSettingsTest, TheFileOverridesAndIsCheckedLineByLine) {
  test::TempDir d;
  NodeManagerSettings s;
  // A value set beforehand, so that 5 afterwards proves the file wins over it.
  s.nodes = 2;
  // Mixes the accepted forms: a # comment, spaces around the equals sign, a CR before the newline
  // and an empty line. The busy text keeps its inner spaces but loses the CR.
  d.Write("NODES.CFG", "# the board\nnodes = 5\nbusy=Come back at noon.\r\n\nrate=2400\n");
  std::string why;
  ASSERT_TRUE(ReadNodeSettingsFile(s, d.File("NODES.CFG"), why)) << why;
  EXPECT_EQ(s.nodes, 5);
  EXPECT_EQ(s.busy_text, "Come back at noon.");
  EXPECT_EQ(s.rate, 2400);

  d.Write("BAD.CFG", "nodes=3\ncolour=blue\n");
  NodeManagerSettings t;
  EXPECT_FALSE(ReadNodeSettingsFile(t, d.File("BAD.CFG"), why));
  EXPECT_NE(why.find("line 2: unknown setting 'colour'"), std::string::npos) << why;
  // A missing file changes nothing.
  NodeManagerSettings u;
  EXPECT_TRUE(ReadNodeSettingsFile(u, d.File("NONE.CFG"), why));
  // Still the initial value.
  EXPECT_EQ(u.nodes, 0);
}

TEST(NodeTableTest, TheLowestFreeNodeServesAndAnEndedCallFreesItsNode) {
  NodeTable t;
  t.SetCount(3);
  EXPECT_EQ(t.FirstFree(), 1);
  // The second argument is the key that Release() later looks up; the first is the node number,
  // counted from 1.
  t.Assign(1, 101, "a", 0);
  t.Assign(2, 102, "b", 0);
  EXPECT_EQ(t.FirstFree(), 3);
  t.Assign(3, 103, "c", 0);
  // 0 means no node is free, which is why node numbers cannot start at 0.
  EXPECT_EQ(t.FirstFree(), 0);
  EXPECT_EQ(t.Busy(), 3);
  NodeTable::Slot ended;
  // Returns the node that was freed and copies out its slot, so the peer can still be read after
  // the call has ended.
  EXPECT_EQ(t.Release(102, &ended), 2);
  EXPECT_EQ(ended.peer, "b");
  // An unknown key frees nothing and gives 0.
  EXPECT_EQ(t.Release(999), 0);
  EXPECT_EQ(t.FirstFree(), 2);
  // Fewer nodes: the calls above the new count go on, no new call goes there.
  t.SetCount(1);
  // Node 1 is still held by 101, and node 2, though free, lies above the new count of 1.
  EXPECT_EQ(t.FirstFree(), 0);
  // Node 3 still counts as busy although it is above the limit.
  EXPECT_EQ(t.Busy(), 2);
  EXPECT_EQ(t.Release(103), 3);
  EXPECT_EQ(t.Release(101), 1);
  // Nodes 2 and 3 are free as well, but only node 1 is within the count.
  EXPECT_EQ(t.FirstFree(), 1);
}

}  // namespace
}  // namespace vortan
