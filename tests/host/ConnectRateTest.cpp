// The connected rate on the virtual modem whatever the opening rate's
// length: the port reopens at the caller's rate and the call goes on.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/CallerLine.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// Starts one real node per opening rate, each in its own thread with its own port and directory,
// and calls it over loopback TCP. A thread writes only to its own slot of failures, and the slots
// are read after all threads have been joined.
TEST(ConnectRateTest, AnOpeningRateOfAnyLengthReopensAtTheCallersRate) {
  const char* rates[] = {"24", "", "1200"};
  std::vector<int> ports = test::FreePorts(std::size(rates));
  std::vector<std::string> failures(std::size(rates));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(rates); ++i) {
    threads.emplace_back([&, i] {
      test::TempDir d;
      std::string config = test::kLineConfig;
      // Cutting four characters off the shared configuration removes its opening rate, so the
      // empty entry leaves a blank first line.
      d.Write("VORTAN.CFG", rates[i] + config.substr(4));
      d.Write("MAIN.PRO", "PRINT 'in main'\r\nLOGOUT\r\n");
      test::Child node(d.path(), {VORTAN_BINARY, "COM1:"},
                       {"VORTAN_COM1=tcp:127.0.0.1:" + std::to_string(ports[i])});
      test::Reader caller;
      std::string what = std::string("rate '") + rates[i] + "': ";
      if (!caller.Connect(ports[i], 30)) {
        failures[i] = what + "no node";
      } else if (!caller.WaitFor("in main\r\n", 30)) {
        failures[i] = what + "the call did not go on\n" + d.Read("host.log");
      } else if (caller.received().find("BPS: 9600\r\n") == std::string::npos) {
        failures[i] = what + "not greeted at 9600\n" + caller.received();
      } else if (d.Read("host.log").find("(64)") != std::string::npos) {
        // A "(64)" in the log fails the run even after a correct greeting.
        failures[i] = what + d.Read("host.log");
      }
    });
  }
  for (auto& t : threads) t.join();
  for (auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace vortan
