// The demo board served by the real executable, a caller on its standard
// input and output as inetd or socat would connect one: a terminal that
// answers the RIPscrip version query gets the menu drawn with buttons, one
// that does not gets the light bar and no RIPscrip at all.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../host/CallerLine.h"
#include "support/Fakes.h"
#include "support/TextFiles.h"

namespace vortan {
namespace {

using test::DemoFile;

struct Call {
  std::string received;
  bool logged_off = false;
};

// One caller on a host of its own: answers the query with `answer` (or
// not at all), gives a name, waits for the menu, logs off with item 4.
Call Visit(const std::string& answer) {
  test::TempDir d;
  for (const char* f : {"VORTAN.CFG", "MAIN.PRO", "BULLETIN.TXT"}) d.Write(f, DemoFile(f));
  Call call;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return call;
  test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"}, {"VORTAN_COM1=stdio"}, sv[1],
                   sv[1]);
  ::close(sv[1]);
  test::Reader caller(sv[0]);
  if (caller.WaitFor("\x1b[0!", 20)) {
    if (!answer.empty()) caller.Send(answer);
    if (caller.WaitFor("What is your name? ", 10)) {
      caller.Send("Ann\r");
      if (caller.WaitFor(answer.empty() ? "Main menu" : "Click a button", 10)) {
        caller.Send(answer.empty() ? "4" : "4\r");
        call.logged_off = caller.WaitFor("Goodbye, Ann.", 10) && host.Wait(20) == 0;
      }
    }
  }
  call.received = caller.received();
  return call;
}

TEST(RipCallerTest, RipscripTerminalsGetButtonsAndOthersTheLightBar) {
  Call rip, plain;
  std::thread other([&plain] { plain = Visit(""); });
  rip = Visit("RIPSCRIP015400");
  other.join();

  EXPECT_TRUE(rip.logged_off) << rip.received;
  EXPECT_NE(rip.received.find("!|1U5K69C8731G00<>4 Log off<>4^M\r"), std::string::npos)
      << rip.received;
  EXPECT_NE(rip.received.find("!|@6Y19VORTAN demo board\r"), std::string::npos);
  EXPECT_EQ(rip.received.find("Main menu"), std::string::npos);
  // The answer is the terminal's, not the start of the caller's name.
  EXPECT_EQ(rip.received.find("RIPSCRIP015400"), std::string::npos);
  EXPECT_NE(rip.received.find("Hello, Ann."), std::string::npos);

  EXPECT_TRUE(plain.logged_off) << plain.received;
  EXPECT_EQ(plain.received.find("!|"), std::string::npos) << plain.received;
  EXPECT_NE(plain.received.find("Log off"), std::string::npos);
}

}  // namespace
}  // namespace vortan
