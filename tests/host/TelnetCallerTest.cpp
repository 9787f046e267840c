// Callers over telnet through the virtual modem, against the real
// executable: greeting, a typed line, LOGOUT, hang-up, the next caller,
// and several nodes on one port number.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/Fakes.h"

namespace vortan {
namespace {

const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// One host process serving COM1 on a loopback port.
class Node {
 public:
  Node(const test::TempDir& dir, int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.path().c_str()) != 0) _exit(127);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      int log = ::open("host.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      std::string com = "VORTAN_COM1=tcp:127.0.0.1:" + std::to_string(port);
      ::putenv(com.data());
      ::putenv(const_cast<char*>("HOSTNODE=NODE7"));
      ::execl(VORTAN_BINARY, VORTAN_BINARY, "COM1:", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Node() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

class Caller {
 public:
  // Connects, retrying while no node listens yet; false when refused for
  // `seconds`.
  bool Connect(int port, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      ::close(fd_);
      fd_ = -1;
      ::usleep(100000);
    }
    return false;
  }
  ~Caller() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Reads until `text` arrived or the connection closed or time ran out.
  bool WaitFor(const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (received_.find(text) == std::string::npos) {
      int ms = int(std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now()).count());
      if (ms <= 0 || closed_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      received_.append(buf, size_t(n));
    }
    return true;
  }
  bool WaitClosed(double seconds) {
    WaitFor("\x01never\x01", seconds);
    return closed_;
  }
  void Send(const std::string& s) {
    ssize_t n = ::write(fd_, s.data(), s.size());
    (void)n;
  }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
};

TEST(TelnetCallerTest, CallerIsGreetedServedLoggedOutAndTheNextCallerServed) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", "PRINT 'Welcome'\r\nINPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n");
  int port = FreePort();
  Node node(d, port);
  for (const char* name : {"Bob", "Eve"}) {
    Caller c;
    ASSERT_TRUE(c.Connect(port, 30)) << name;
    ASSERT_TRUE(c.WaitFor("Name? ", 30)) << c.received();
    EXPECT_NE(c.received().find("][ CORE NODE7  PORT 1  BPS: 9600\r\n"), std::string::npos);
    EXPECT_NE(c.received().find("Welcome\r\n"), std::string::npos);
    c.Send(std::string(name) + "\r\n");
    ASSERT_TRUE(c.WaitFor("Hi " + std::string(name) + "\r\n", 10)) << c.received();
    EXPECT_TRUE(c.WaitFor("END RUN: (1) Normal Exit", 10)) << c.received();
    EXPECT_TRUE(c.WaitClosed(15)) << "the node hangs up";
  }
}

TEST(TelnetCallerTest, CallerWhoDropsMidInputFreesTheNode) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n");
  int port = FreePort();
  Node node(d, port);
  {
    Caller c;
    ASSERT_TRUE(c.Connect(port, 30));
    ASSERT_TRUE(c.WaitFor("Name? ", 30));
  }  // hangs up mid-line
  Caller next;
  ASSERT_TRUE(next.Connect(port, 40));
  EXPECT_TRUE(next.WaitFor("Name? ", 40)) << next.received();
}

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
  ASSERT_TRUE(two.WaitFor("Ready? ", 30)) << two.received();
  // Both nodes are busy: nobody listens, so a third caller is refused.
  Caller three;
  EXPECT_FALSE(three.Connect(port, 1));
  one.Send("y\r\n");
  ASSERT_TRUE(one.WaitClosed(20));
  Caller four;
  ASSERT_TRUE(four.Connect(port, 40));
  EXPECT_TRUE(four.WaitFor("Ready? ", 40)) << four.received();
}

}  // namespace
}  // namespace vortan
