// Callers over telnet through the virtual modem, against the real
// executable: greeting, a typed line, LOGOUT, hang-up, the next caller,
// and several nodes on one port number.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"
#include "support/TelnetNode.h"

namespace vortan {
namespace {

// The last line runs MAIN, so each test chooses what its caller meets by writing its own MAIN.PRO.
const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

using test::Caller;
using test::FreePort;
using test::FreePorts;
using test::Node;
using test::WaitForLog;

TEST(TelnetCallerTest, CallerIsGreetedServedLoggedOutAndTheNextCallerServed) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", "PRINT 'Welcome'\r\nINPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n");
  int port = FreePort();
  Node node(d, port);
  // Both callers use the same node, so the second pass succeeds only if the node hung up on the
  // first and went back to waiting.
  for (const char* name : {"Bob", "Eve"}) {
    Caller c;
    ASSERT_TRUE(c.Connect(port, 30)) << name;
    ASSERT_TRUE(c.WaitFor("Name? ", 30)) << c.received();
    // The configuration opens the port at 2400; the greeting must show the rate of the connection,
    // 9600.
    EXPECT_NE(c.received().find("][ CORE NODE7  PORT 1  BPS: 9600\r\n"), std::string::npos);
    EXPECT_NE(c.received().find("Welcome\r\n"), std::string::npos);
    c.Send(std::string(name) + "\r\n");
    ASSERT_TRUE(c.WaitFor("Hi " + std::string(name) + "\r\n", 10)) << c.received();
    EXPECT_TRUE(c.WaitFor("END RUN: (1) Normal Exit", 10)) << c.received();
    EXPECT_TRUE(c.WaitClosed(15)) << "the node hangs up";
  }
}

TEST(TelnetCallerTest, CallerWhoDropsAnywhereFreesTheNode) {
  struct Case {
    const char* where;
    const char* program;
    const char* ready;
  } cases[] = {
      {"line input", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n", "Name? "},
      {"key wait", "PROMPT 'Any key: '\r\nCWAIT\r\nLOGOUT\r\n", "Any key: "},
      {"light bar",
       "ITEM 1 'One'\r\nITEM 2 'Two'\r\nPROMPT 'Menu: '\r\nSET C XMENU 5 10 9 30 'Pick'\r\n"
       "LOGOUT\r\n",
       "Menu: "},
  };
  // Each thread writes only its own slot, so no lock is needed, and the slots are checked after
  // the join.
  std::vector<std::string> failures(std::size(cases));
  std::vector<int> ports = FreePorts(std::size(cases));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // i is copied because the loop goes on changing it. The rest may be captured by reference,
    // since the threads are joined before those variables go away.
    threads.emplace_back([&, i] {
      const Case& c = cases[i];
      test::TempDir d;
      d.Write("VORTAN.CFG", kConfig);
      d.Write("MAIN.PRO", c.program);
      int port = ports[i];
      Node node(d, port);
      {
        Caller first;
        if (!first.Connect(port, 30) || !first.WaitFor(c.ready, 30)) {
          failures[i] = std::string(c.where) + ": first caller not served";
          return;
        }
      }  // hangs up while the host waits for them
      Caller next;
      // Being connected is not enough: the program must reach its prompt again for the new caller.
      if (!next.Connect(port, 40) || !next.WaitFor(c.ready, 40))
        failures[i] = std::string(c.where) + ": the node did not serve the next caller";
    });
  }
  for (auto& t : threads) t.join();
  for (auto& f : failures) EXPECT_EQ(f, "");
}

TEST(TelnetCallerTest, TheSystemTelnetClientIsServed) {
  if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client installed";
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N '!'\r\nLOGOUT\r\n");
  int port = FreePort();
  Node node(d, port);
  // The client dials once: wait until the node has reset its modem.
  ASSERT_TRUE(WaitForLog(d, "Waiting for RING...", 30));
  // The client runs on a terminal of its own, as a person would use it.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  // ptsname returns a buffer that a later call may overwrite, so the name is copied at once,
  // before the fork.
  std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    // After setsid the child has no controlling terminal, and on Linux opening this one without
    // O_NOCTTY makes it the controlling one.
    int fd = ::open(slave.c_str(), O_RDWR);
    ::dup2(fd, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::string p = std::to_string(port);
    ::execl("/usr/bin/telnet", "telnet", "127.0.0.1", p.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Everything read stays in `seen` across calls, so text that arrived together with an earlier
  // match is still found.
  auto read_until = [&](const std::string& text, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      // Waits at most 200 ms at a time so that the deadline is checked even when the client is
      // silent.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      // On Linux the read fails once the client has exited and its side of the terminal is closed.
      // The search below still decides the result.
      if (n <= 0) break;
      seen.append(buf, size_t(n));
    }
    return seen.find(text) != std::string::npos;
  };
  EXPECT_TRUE(read_until("Name? ", 30)) << seen;
  ASSERT_EQ(::write(master, "Bob\r", 4), 4);
  EXPECT_TRUE(read_until("Hi Bob!", 15)) << seen;
  EXPECT_TRUE(read_until("END RUN: (1) Normal Exit", 15)) << seen;
  // This line comes from the telnet client itself and shows that the node closed the connection.
  EXPECT_TRUE(read_until("Connection closed", 15)) << seen;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
}

// Each node has its own directory and configuration; the port number is all they share.
TEST(TelnetCallerTest, TwoNodesShareAPortAndAThirdCallerWaitsForAFreeOne) {
  test::TempDir d1, d2;
  for (auto* d : {&d1, &d2}) {
    d->Write("VORTAN.CFG", kConfig);
    d->Write("MAIN.PRO", "INPUT 'Ready? ' N\r\nLOGOUT\r\n");
  }
  int port = FreePort();
  Node a(d1, port), b(d2, port);
  Caller one, two;
  ASSERT_TRUE(one.Connect(port, 30));
  ASSERT_TRUE(one.WaitFor("Ready? ", 30));
  ASSERT_TRUE(two.Connect(port, 30));
  // While the first caller sits at the question, this one can only be served by the other node.
  ASSERT_TRUE(two.WaitFor("Ready? ", 30)) << two.received();
  // Both nodes are busy: nobody listens, so a third caller is refused.
  Caller three;
  // One second is enough here, because the attempt is expected to fail.
  EXPECT_FALSE(three.Connect(port, 1));
  one.Send("y\r\n");
  ASSERT_TRUE(one.WaitClosed(20));
  Caller four;
  // The first caller's logout frees one node, which has to reset and listen again, hence the long
  // limit. The second caller is still on the line, so only the freed node can answer.
  ASSERT_TRUE(four.Connect(port, 40));
  EXPECT_TRUE(four.WaitFor("Ready? ", 40)) << four.received();
}

}  // namespace
}  // namespace vortan
