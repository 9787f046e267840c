// A host asked to stop (SIGTERM, as a service manager sends) while it
// waits in a transfer or a door: it ends within moments, not when the
// protocol's minute is up or the door ends by itself, tells the caller, and
// leaves no part of the door running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/CallerLine.h"
#include "support/Fakes.h"
#include "support/TelnetNode.h"

namespace vortan {
namespace {

constexpr const char* kNotice = "The board is shutting down.  Please call back later.";

struct StopCase {
  const char* name;
  const char* statement;  // run after the READY marker
  const char* line;       // the stdio line's options; empty: the virtual modem
  bool door;              // the statement writes DOOR.PID first
};

TEST(StopDuringTransferTest, AStopEndsTheWaitAndTheCallWithinMoments) {
  const StopCase cases[] = {
      // Nobody asks for the first block: the sender would wait a minute.
      {"XMODEM OUT", "XMODEM OUT 'F.BIN'", "stdio,cp437", false},
      {"XMODEM OUT on the virtual modem", "XMODEM OUT 'F.BIN'", "", false},
      // Nobody sends one: the receiver would call for a minute and more.
      {"XMODEM IN", "XMODEM IN 'UP.BIN'", "stdio,cp437", false},
      // A door that never ends, on a line the host relays for it.
      {"relayed door", "DOOR 'sleep 300 & echo $$ > DOOR.PID; sleep 300'", "stdio,cp437,telnet",
       true},
      // The same with the line handed to the door as it is.
      {"plain door", "DOOR 'sleep 300 & echo $$ > DOOR.PID; sleep 300'", "stdio,cp437", true},
  };
  std::vector<std::string> failures(std::size(cases));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      const StopCase& c = cases[i];
      std::string& failure = failures[i];
      test::TempDir board;
      board.Write("VORTAN.CFG", test::kLineConfig);
      board.Write("MAIN.PRO", std::string("PRINT 'READY-0.'\r\n") + c.statement +
                                  "\r\nPRINT 'AFTER.'\r\nLOGOUT\r\n");
      board.Write("F.BIN", std::string(5000, 'x'));
      std::unique_ptr<test::Child> host;
      std::unique_ptr<test::Node> node;
      test::Reader caller;
      pid_t pid;
      if (*c.line) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        host = std::make_unique<test::Child>(
            board.path(), std::vector<std::string>{VORTAN_BINARY, "COM1:", "/DIRECT=9600"},
            std::vector<std::string>{std::string("VORTAN_COM1=") + c.line}, pair[1], pair[1]);
        ::close(pair[1]);
        caller.Adopt(pair[0]);
        pid = host->pid();
      } else {
        int port = test::FreePort();
        node = std::make_unique<test::Node>(board, port, ",cp437");
        pid = node->pid();
        if (!caller.Connect(port, 30)) {
          failure = "no answer on the virtual modem";
          return;
        }
      }
      if (!caller.WaitFor("READY-0.", 40)) {
        failure = "no call: " + caller.received();
        return;
      }
      pid_t group = 0;
      if (c.door) {
        auto start = std::chrono::steady_clock::now();
        while (board.Read("DOOR.PID").empty() && test::SecondsSince(start) < 10)
          ::poll(nullptr, 0, 20);
        group = std::atoi(board.Read("DOOR.PID").c_str());
        if (group <= 1) {
          failure = "the door did not start";
          return;
        }
      } else if (std::string(c.statement).find(" IN ") != std::string::npos) {
        // The receiver's first call for a block says it is waiting.
        if (!caller.WaitFor("READY-0.\r\nC", 10)) {
          failure = "no call for a block";
          return;
        }
      } else {
        // A sender waits in silence: nothing shows it is in the wait.
        ::poll(nullptr, 0, 300);
      }
      auto asked = std::chrono::steady_clock::now();
      ::kill(pid, SIGTERM);
      int status = -1;
      while (test::SecondsSince(asked) < 8 && status < 0) {
        int s;
        if (::waitpid(pid, &s, WNOHANG) == pid) status = WIFEXITED(s) ? WEXITSTATUS(s) : 128;
        ::poll(nullptr, 0, 50);
      }
      if (status != 0) failure += "the host did not end at once (" + std::to_string(status) + "); ";
      caller.WaitClosed(2);
      const std::string& got = caller.received();
      if (got.find(kNotice) == std::string::npos) failure += "no stop notice; ";
      if (got.find("AFTER.") != std::string::npos) failure += "the program went on; ";
      if (!c.door && got.find("\x18\x18") == std::string::npos)
        failure += "the caller's program was not told the transfer is over; ";
      if (c.door && !test::GroupEnded(group, 5)) failure += "the door's group still runs; ";
      if (board.Read("UP.BIN") != "") failure += "an upload was left; ";
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(failures[i], "") << cases[i].name;
}

}  // namespace
}  // namespace vortan
