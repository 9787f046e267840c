// Callers' terminals against the real executable through the virtual
// modem: a caller who rings while the host is still resetting the modem,
// and the code page of UTF-8, CP437 and silent terminals found out.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

// Three callers, each on a node of its own: a UTF-8 terminal that telnet
// tells nothing about (the probe finds it), a BBS terminal by its type,
// and one that answers nothing. Each types a name with an accent in its code
// page and reads the script's reply (é is 130 in CP437).
TEST(CallerTerminalTest, EachCallerIsServedInTheCodePageOfItsTerminal) {
  const std::string kProbe = "\x1b[6n\xC3\xA9\x1b[6n";
  struct Case {
    const char* name;
    std::string terminal_type;  // empty: the caller answers no option
    bool answers_probe;
    std::string typed, reply;
  } cases[] = {
      {"UTF-8", "XTERM-256COLOR", true, "Zo\xC3\xAB", "Hi Zo\xC3\xAB Caf\xC3\xA9!"},
      // On a CP437 line the high bit of a key is parity: ö (148) is 20, no key.
      {"CP437", "ANSI", false, "Zo\x94", "Hi Zo Caf\x82!"},
      {"silent", "", false, "Zo\x94", "Hi Zo Caf\x82!"},
  };
  std::vector<std::string> failures(std::size(cases));
  std::vector<int> ports = test::FreePorts(std::size(cases));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      const Case& c = cases[i];
      std::string& failure = failures[i];
      test::TempDir d;
      d.Write("VORTAN.CFG", kConfig);
      d.Write("MAIN.PRO", "INPUT 'Name? ' N\r\nPRINT 'Hi ' N ' Caf\x82!'\r\nLOGOUT\r\n");
      test::Node node(d, ports[i]);
      test::Caller caller;
      if (!caller.Connect(ports[i], 30)) return void(failure = "no node");
      if (!c.terminal_type.empty()) {
        if (!caller.WaitFor("\xFF\xFD\x18", 30)) return void(failure = "no DO TERMINAL-TYPE");
        caller.Send("\xFF\xFE\x2A\xFF\xFB\x18");  // DONT CHARSET, WILL TERMINAL-TYPE
        if (!caller.WaitFor("\xFF\xFA\x18\x01\xFF\xF0", 10)) return void(failure = "no SEND");
        caller.Send(std::string("\xFF\xFA\x18\x00", 4) + c.terminal_type + "\xFF\xF0");
      }
      if (c.answers_probe) {
        if (!caller.WaitFor(kProbe, 10)) return void(failure = "no probe");
        caller.Send("\x1b[1;1R\x1b[1;2R");
      }
      if (!caller.WaitFor("Name? ", 30)) return void(failure = "not served: " + caller.received());
      bool probed = caller.received().find(kProbe) != std::string::npos;
      if (probed != (c.terminal_type != "ANSI")) failure += "probe sent: " + std::to_string(probed);
      caller.Send(c.typed + "\r");
      if (!caller.WaitFor(c.reply, 10)) failure += "no reply: " + caller.received();
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(failures[i], "") << cases[i].name;
}

}  // namespace
}  // namespace vortan
