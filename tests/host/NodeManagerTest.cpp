// The node manager against real processes: callers arriving together each
// get a free node, a caller who finds every node busy is told so, a node
// killed mid-call frees its node, and a caller of a real host is greeted at
// once. The crowd tests use a small stand-in for the host, so fifty rounds
// take a second; the others run the host itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "host/CallerLine.h"
#include "host/CommandOptions.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using test::Reader;
using test::SecondsSince;

// A node that says which node and directory it is, then stays on line until
// the caller hangs up.
const char* kStandIn =
    "#!/bin/sh\n"
    "printf 'NODE %s IN %s\\r\\n' \"$HOSTNODE\" \"$PWD\"\n"
    "exec cat >/dev/null\n";

// The node manager with its log (standard error) on a pipe the test reads.
class Manager {
 public:
  Manager(const std::string& dir, std::vector<std::string> options) {
    int p[2];
    if (::pipe(p) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      if (::chdir(dir.c_str()) != 0) _exit(127);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(p[1], 2);
      ::close(p[0]);
      std::vector<std::string> argv = {VORTAN_BINARY, "--listen", "127.0.0.1:0"};
      argv.insert(argv.end(), options.begin(), options.end());
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(VORTAN_BINARY, args.data());
      _exit(127);
    }
    ::close(p[1]);
    log_fd_ = p[0];
    std::smatch m;
    if (WaitLog("listening on ", 1, 10)) {
      std::regex re("listening on 127\\.0\\.0\\.1:([0-9]+)");
      if (std::regex_search(log_, m, re)) port_ = std::stoi(m[1]);
    }
  }
  ~Manager() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (log_fd_ >= 0) ::close(log_fd_);
  }
  int port() const { return port_; }
  const std::string& log() const { return log_; }

  // Reads the log until `text` has shown `count` times in all.
  bool WaitLog(const std::string& text, int count, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (Count(text) < count) {
      int ms = int((seconds - SecondsSince(start)) * 1000);
      if (ms <= 0) return false;
      pollfd p{log_fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(log_fd_, buf, sizeof buf);
      if (n <= 0) return Count(text) >= count;
      log_.append(buf, size_t(n));
    }
    return true;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  }
  // The pid the log gives for the latest call of `node`.
  pid_t NodePid(int node) const {
    std::regex re("node " + std::to_string(node) + " takes [^ ]+ \\(pid ([0-9]+)\\)");
    pid_t pid = 0;
    for (std::sregex_iterator it(log_.begin(), log_.end(), re), end; it != end; ++it)
      pid = std::stoi((*it)[1]);
    return pid;
  }
  int Stop(int signal, double seconds) {
    ::kill(pid_, signal);
    auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < seconds) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      WaitLog("\n", Count("\n") + 1, 0.05);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int log_fd_ = -1;
  int port_ = 0;
  std::string log_;
};

std::string StandIn(const test::TempDir& d) {
  d.Write("node.sh", kStandIn);
  ::chmod(d.File("node.sh").c_str(), 0755);
  return d.File("node.sh");
}

// Which node a caller reached ("NODE 2 IN ..."), or 0.
int NodeOf(const Reader& r) {
  std::smatch m;
  std::regex re("NODE ([0-9]+) IN");
  return std::regex_search(r.received(), m, re) ? std::stoi(m[1]) : 0;
}

TEST(NodeManagerTest, CallersArrivingTogetherEachGetAFreeNode) {
  test::TempDir d;
  Manager manager(d.path(), {"--nodes", "2", "--program", StandIn(d)});
  ASSERT_GT(manager.port(), 0) << manager.log();
  int resets = 0;
  for (int round = 1; round <= 50; ++round) {
    // Both connections are queued before the manager wakes up.
    Reader a, b;
    ASSERT_TRUE(a.Connect(manager.port(), 5));
    ASSERT_TRUE(b.Connect(manager.port(), 5));
    bool got_a = a.WaitFor("\r\n", 5), got_b = b.WaitFor("\r\n", 5);
    if (!got_a || !got_b) ++resets;
    std::vector<int> nodes = {NodeOf(a), NodeOf(b)};
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<int>{1, 2}))
        << "round " << round << ": " << a.received() << " / " << b.received();
    a.ShutdownWrite();
    b.ShutdownWrite();
    // Both nodes are free again before the next pair calls.
    ASSERT_TRUE(manager.WaitLog(" free: ", 2 * round, 5)) << manager.log();
  }
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(manager.Count("busy"), 0) << manager.log();
}

TEST(NodeManagerTest, ACallerFindingEveryNodeBusyIsToldSoInOneLine) {
  struct Case {
    std::vector<std::string> options;
    std::string line;
  };
  const Case cases[] = {
      {{}, "All nodes are busy.  Please call back later.\r\n"},
      {{"--busy", "Sorry, the board is full."}, "Sorry, the board is full.\r\n"},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    std::vector<std::string> options = {"--nodes", "2", "--program", StandIn(d)};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Manager manager(d.path(), options);
    ASSERT_GT(manager.port(), 0) << manager.log();
    Reader a, b, third;
    ASSERT_TRUE(a.Connect(manager.port(), 5));
    ASSERT_TRUE(b.Connect(manager.port(), 5));
    ASSERT_TRUE(third.Connect(manager.port(), 5));
    EXPECT_TRUE(a.WaitFor("\r\n", 5));
    EXPECT_TRUE(b.WaitFor("\r\n", 5));
    EXPECT_TRUE(third.WaitClosed(5));
    EXPECT_EQ(third.received(), c.line);
    // The two in a call are still on line, and a node freed takes the next.
    EXPECT_FALSE(a.closed());
    a.ShutdownWrite();
    ASSERT_TRUE(manager.WaitLog(" free: ", 1, 5)) << manager.log();
    Reader fourth;
    ASSERT_TRUE(fourth.Connect(manager.port(), 5));
    EXPECT_TRUE(fourth.WaitFor("\r\n", 5));
    EXPECT_EQ(NodeOf(fourth), NodeOf(a));
  }
}

TEST(NodeManagerTest, ANodeWorksInItsOwnDirectoryWhenTheBoardHasOne) {
  test::TempDir d;
  ::mkdir(d.File("NODE2").c_str(), 0755);
  Manager manager(d.path(), {"--nodes", "2", "--program", StandIn(d)});
  ASSERT_GT(manager.port(), 0) << manager.log();
  Reader a, b;
  ASSERT_TRUE(a.Connect(manager.port(), 5));
  ASSERT_TRUE(a.WaitFor("\r\n", 5));
  ASSERT_TRUE(b.Connect(manager.port(), 5));
  ASSERT_TRUE(b.WaitFor("\r\n", 5));
  char real[PATH_MAX];
  std::string board = ::realpath(d.path().c_str(), real) ? real : d.path();
  EXPECT_EQ(a.received(), "NODE 1 IN " + board + "\r\n");
  EXPECT_EQ(b.received(), "NODE 2 IN " + board + "/NODE2\r\n");
}

TEST(NodeManagerTest, StopsOnSigtermEndingItsCalls) {
  test::TempDir d;
  Manager manager(d.path(), {"--nodes", "1", "--program", StandIn(d)});
  ASSERT_GT(manager.port(), 0) << manager.log();
  Reader a;
  ASSERT_TRUE(a.Connect(manager.port(), 5));
  ASSERT_TRUE(a.WaitFor("\r\n", 5));
  EXPECT_EQ(manager.Stop(SIGTERM, 10), 0) << manager.log();
  EXPECT_TRUE(a.WaitClosed(5));
  // Nobody listens any more.
  Reader late;
  EXPECT_FALSE(late.Connect(manager.port(), 0.2));
}

// The real host behind the manager.
class HostBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    d_.Write("VORTAN.CFG", test::kLineConfig);
    d_.Write("MAIN.PRO",
             "PRINT 'Name?'\r\nINPUT N\r\nGLOBAL 1 N\r\nPRINT 'Hello <N>'\r\nINPUT X\r\n"
             "LOGOUT\r\n");
  }
  test::TempDir d_;
};

TEST_F(HostBoard, ACallerIsGreetedAtOnceByAFreeNode) {
  Manager manager(d_.path(), {"--nodes", "2"});
  ASSERT_GT(manager.port(), 0) << manager.log();
  Reader caller;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(caller.Connect(manager.port(), 5));
  ASSERT_TRUE(caller.WaitFor("VORTAN", 5)) << caller.received();
  double greeted = SecondsSince(start);
  ASSERT_TRUE(caller.WaitFor("][ CORE 1  PORT 1  BPS: 9600\r\n", 5)) << caller.received();
  EXPECT_LT(greeted, 2.0);
  std::printf("connect to greeting: %.0f ms\n", greeted * 1000);
  // No modem dialogue reaches the caller.
  EXPECT_EQ(caller.received().find("OK"), std::string::npos);
  EXPECT_EQ(caller.received().find("CONNECT"), std::string::npos);
  ASSERT_TRUE(caller.WaitFor("Name?", 10)) << caller.received();
  caller.Send("Ann\r");
  EXPECT_TRUE(caller.WaitFor("Hello Ann", 10)) << caller.received();
  test::PipedRun who = test::RunExecutable(d_.path(), "--who", "");
  EXPECT_EQ(who.status, 0);
  EXPECT_NE(who.output.find("   1  in call  "), std::string::npos) << who.output;
  EXPECT_NE(who.output.find("  Ann\n"), std::string::npos) << who.output;
  EXPECT_NE(who.output.find("   2  free     "), std::string::npos) << who.output;
  caller.Send("\r");
  // LOGOUT ends the call and its process; the node is free for the next.
  EXPECT_TRUE(caller.WaitClosed(10));
  EXPECT_TRUE(manager.WaitLog("node 1 free: exit status 0", 1, 10)) << manager.log();
  std::regex line(
      "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} node 1 tcp:127\\.0\\.0\\.1:[0-9]+ 9600 bps "
      "0:00:0[0-9] LOGOUT\n$");
  std::string log = d_.Read("CALLERS.LOG");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
  who = test::RunExecutable(d_.path(), "--who", "");
  EXPECT_NE(who.output.find("   1  free     "), std::string::npos) << who.output;
  EXPECT_EQ(caller.received().find("][ CORE", caller.received().find("Hello Ann")),
            std::string::npos);
}

TEST_F(HostBoard, ACallerFindingBothNodesInACallIsToldSoAndANodeKilledMidCallFreesItsNode) {
  Manager manager(d_.path(), {"--nodes", "2"});
  ASSERT_GT(manager.port(), 0) << manager.log();
  Reader first, second;
  ASSERT_TRUE(first.Connect(manager.port(), 5));
  ASSERT_TRUE(first.WaitFor("][ CORE 1", 10)) << first.received();
  ASSERT_TRUE(second.Connect(manager.port(), 5));
  ASSERT_TRUE(second.WaitFor("][ CORE 2", 10)) << second.received();
  Reader busy;
  ASSERT_TRUE(busy.Connect(manager.port(), 5));
  EXPECT_TRUE(busy.WaitClosed(5));
  EXPECT_EQ(busy.received(), "All nodes are busy.  Please call back later.\r\n");
  ASSERT_TRUE(manager.WaitLog("node 1 takes", 1, 5));
  pid_t node1 = manager.NodePid(1);
  ASSERT_GT(node1, 0) << manager.log();
  ::kill(node1, SIGKILL);
  EXPECT_TRUE(first.WaitClosed(5));
  EXPECT_TRUE(manager.WaitLog("node 1 failed: killed by signal 9", 1, 5)) << manager.log();
  // The node wrote no line of its own: the manager does.
  EXPECT_NE(d_.Read("CALLERS.LOG").find(" node 1 tcp:127.0.0.1:"), std::string::npos);
  EXPECT_NE(d_.Read("CALLERS.LOG").find(" signal 9\n"), std::string::npos);
  // Node 1 takes the next caller, and node 2's call goes on.
  Reader third;
  ASSERT_TRUE(third.Connect(manager.port(), 5));
  EXPECT_TRUE(third.WaitFor("][ CORE 1", 10)) << third.received();
  EXPECT_FALSE(second.closed());
}

}  // namespace
}  // namespace vortan

namespace vortan {
namespace {

// A stop signal to a node in a call: the caller reads the notice, ONLOGOUT
// runs, the table being filled is closed whole, and the node ends with 0.
TEST_F(HostBoard, AStopSignalEndsTheCallCleanlyAndLeavesTheTableWhole) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  for (int signal : {SIGTERM, SIGINT}) {
    test::TempDir d;
    d.Write("VORTAN.CFG", test::kLineConfig);
    d.Write("LOG.DBF", test::MakeTable({{"NAME", 'C', 20, 0}, {"N", 'N', 8, 0}}, {}));
    d.Write("MAIN.PRO",
            "ONLOGOUT \"PRINT 'ONLOGOUT ran'\"\r\n"
            "USE 'LOG'\r\n"
            "PRINT 'Filling'\r\n"
            "FILL SET NAME 'A ROW OF THE TABLE'\r\n"
            "SET N RECNUM\r\n"
            "PUT 0\r\n"
            "GOTO FILL\r\n");
    Manager manager(d.path(), {"--nodes", "1"});
    ASSERT_GT(manager.port(), 0) << manager.log();
    Reader caller;
    ASSERT_TRUE(caller.Connect(manager.port(), 5));
    ASSERT_TRUE(caller.WaitFor("Filling", 10)) << caller.received();
    ::poll(nullptr, 0, 300);  // a few hundred PUTs
    ASSERT_TRUE(manager.WaitLog("node 1 takes", 1, 5));
    pid_t node = manager.NodePid(1);
    ASSERT_GT(node, 0) << manager.log();  // never 0: that would signal the test's own group
    ::kill(node, signal);
    EXPECT_TRUE(caller.WaitFor("The board is shutting down.  Please call back later.\r\n", 5))
        << signal << caller.received().substr(caller.received().size() - 200);
    EXPECT_TRUE(caller.WaitFor("ONLOGOUT ran", 5)) << signal;
    EXPECT_TRUE(caller.WaitClosed(5)) << signal;
    EXPECT_TRUE(manager.WaitLog("node 1 free: exit status 0", 1, 5)) << manager.log();
    EXPECT_NE(d.Read("CALLERS.LOG").find(" shutdown\n"), std::string::npos)
        << d.Read("CALLERS.LOG");
    d.Write("check.py",
            "import dbfread, os\n"
            "t = dbfread.DBF('LOG.DBF')\n"
            "n = sum(1 for r in t)\n"
            "h = t.header\n"
            "size = os.path.getsize('LOG.DBF') - h.headerlen - h.numrecords * h.recordlen\n"
            "print(h.numrecords, n, size)\n");
    std::string cmd = "cd '" + d.path() + "' && /usr/bin/python3 check.py 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256] = {0};
    size_t got = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    int count = 0, read = 0, tail = -1;
    ASSERT_EQ(std::sscanf(std::string(buf, got).c_str(), "%d %d %d", &count, &read, &tail), 3)
        << buf;
    EXPECT_GT(count, 10) << "signal " << signal;
    EXPECT_EQ(read, count);
    EXPECT_TRUE(tail == 0 || tail == 1) << tail;  // the end-of-file byte at most
  }
}

}  // namespace
}  // namespace vortan

namespace vortan {
namespace {

// The options of the contrib unit's ExecStart are the manager's own.
TEST(ContribTest, TheServiceUnitStartsTheManagerWithValidOptions) {
  test::TempDir d;
  std::string unit;
  {
    FILE* f = std::fopen(VORTAN_SOURCE_DIR "/contrib/systemd/vortan.service", "r");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    unit.assign(buf, n);
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(unit, m, std::regex("\nExecStart=[^ ]+ ([^\n]*)\n")));
  std::vector<std::string> args;
  std::string rest = m[1];
  for (size_t at = 0; at < rest.size();) {
    size_t end = rest.find(' ', at);
    if (end == std::string::npos) end = rest.size();
    if (end > at) args.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  CommandOptions o = ParseCommandOptions(args);
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.manager);
  EXPECT_GE(o.nodes.nodes, 1);
}

// systemd holds the port and hands it over (as the contrib socket unit
// does): the manager serves callers on it without --listen.
TEST(ContribTest, SocketActivationHandsThePortToTheManager) {
  const char* activate = "/usr/bin/systemd-socket-activate";
  if (::access(activate, X_OK) != 0) GTEST_SKIP() << "no systemd-socket-activate";
  test::TempDir d;
  std::string node = StandIn(d);
  int port = 0;
  {
    // A port that was free a moment ago.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::close(s);
  }
  test::Child manager(d.path(),
                      {activate, "-l", "127.0.0.1:" + std::to_string(port), VORTAN_BINARY,
                       "--nodes", "1", "--program", node},
                      {});
  Reader caller;
  ASSERT_TRUE(caller.Connect(port, 10));
  EXPECT_TRUE(caller.WaitFor("NODE 1 IN", 10)) << caller.received() << d.Read("host.log");
  EXPECT_NE(d.Read("host.log").find("listening on 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << d.Read("host.log");
  // A second caller finds the one node busy.
  Reader second;
  ASSERT_TRUE(second.Connect(port, 5));
  EXPECT_TRUE(second.WaitClosed(5));
  EXPECT_EQ(second.received(), "All nodes are busy.  Please call back later.\r\n");
  ::kill(manager.pid(), SIGTERM);
  EXPECT_EQ(manager.Wait(10), 0) << d.Read("host.log");
}

}  // namespace
}  // namespace vortan
