// A telnet caller who drops the connection, against the real executable:
// whatever the script was reading with, the call ends at that read. Nothing
// the dead line's modem sends afterwards may drive the script on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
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

// What a script does once its read returns: shows something, writes a file,
// sends an on-line message, and reads again.
const char* kAfterTheRead =
    "PRINT 'AFTER-THE-DROP'\r\nOPEN 'O' F 'AFTER.TXT'\r\nWRITE F 'x'\r\nCLOSE F\r\n"
    "OLM 'SOMEONE' 'phantom'\r\nGOTO AGAIN\r\n";

std::set<std::string> Names(const test::TempDir& d) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d.path()))
    names.insert(e.path().filename().string());
  return names;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

std::string Repeat(const std::string& part, int times) {
  std::string s;
  s.reserve(part.size() * size_t(times));
  for (int i = 0; i < times; ++i) s += part;
  return s;
}

// The sanitizer build runs every node several times slower (with fourteen
// nodes at once the end shows up to about four seconds after the drop there,
// against milliseconds in the plain build); "at once" there
// gets more room than the second the plain build is held to.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kSlowdown = 10;
#else
constexpr double kSlowdown = 1;
#endif
#else
constexpr double kSlowdown = 1;
#endif

// On a machine busier than it has cores, every node waits its turn for a
// processor: the bounds grow with the load, so they keep catching a host
// that waits for something instead of ending, and not a slow scheduler.
double LoadFactor() {
  double load[1] = {0};
  long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (::getloadavg(load, 1) != 1 || cores < 1) return 1;
  return std::max(1.0, 2 * load[0] / double(cores));
}

using Clock = std::chrono::steady_clock;

// Polls the node's local screen until `text` shows there `count` times.
bool WaitForCount(const test::TempDir& d, const std::string& text, size_t count, double seconds) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (Occurrences(d.Read("host.log"), text) >= count) return true;
    if (Clock::now() >= end) return false;
    ::poll(nullptr, 0, 20);
  }
}

TEST(DroppedCallerTest, NothingRunsAfterTheCallerDrops) {
  struct Case {
    const char* where;
    const char* program;    // runs kAfterTheRead after it
    const char* ready;      // the caller drops once this arrived
    const char* keys = "";  // sent at `ready`, then `ready2` awaited
    const char* ready2 = "";
  } cases[] = {
      {"line input", "AGAIN INPUT 'Name? ' N\r\n", "Name? "},
      {"key wait", "AGAIN PROMPT 'Any key: '\r\nCWAIT\r\n", "Any key: "},
      {"light bar", "AGAIN ITEM 1 'One'\r\nITEM 2 'Two'\r\nSET C XMENU 5 10 9 30 'Pick'\r\n",
       "Two"},
      {"TYPE page pause", "MORE 2\r\nAGAIN TYPE 'LONG'\r\n", "- more -"},
      {"TYPE streaming", "AGAIN TYPE 'BIG'\r\n", "START"},
      {"GO prompt", "AGAIN INPUT 'Name? ' N\r\n", "Name? ", "\x07", "GO:"},
      {"error handler's question", "AGAIN OPEN 'I' F 'MISSING.TXT'\r\n", "(S)kip --> "},
  };
  struct Init {
    const char* name;
    const char* line;
  } inits[] = {{"echo on", "ATS0=1\r\n"}, {"echo off", "ATE0S0=1\r\n"}};

  const size_t runs = std::size(cases) * std::size(inits);
  std::vector<std::string> failures(runs);
  std::vector<int> ports = test::FreePorts(runs);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs; ++i) {
    threads.emplace_back([&, i] {
      const Case& c = cases[i / std::size(inits)];
      const Init& init = inits[i % std::size(inits)];
      std::string name = std::string(c.where) + ", " + init.name + ": ";
      std::string& failure = failures[i];
      test::TempDir d;
      d.Write("VORTAN.CFG", kConfig);
      d.Write("init1", init.line);
      d.Write("MAIN.PRO", std::string(c.program) + kAfterTheRead);
      // The statement lines of a TYPE file run as it is shown.
      d.Write("LONG.TYP", "L1\r\nL2\r\nL3\r\n$OPEN 'O' F 'INTYPE.TXT'\r\n$CLOSE F\r\nL4\r\n");
      // Long enough to be still going out when the caller hangs up.
      if (std::string(c.where) == "TYPE streaming")
        d.Write("BIG.TYP", "START\r\n" + Repeat(std::string(70, '=') + "\r\n", 100000) +
                               "$OPEN 'O' F 'INTYPE.TXT'\r\n$CLOSE F\r\n");
      test::Node node(d, ports[i]);
      std::set<std::string> before;
      double cpu_before = 0;
      {
        test::Caller caller;
        if (!caller.Connect(ports[i], 30) || !caller.WaitFor(c.ready, 40)) {
          failure = name + "not served: " + caller.received();
          return;
        }
        if (*c.keys) {
          caller.Send(c.keys);
          if (!caller.WaitFor(c.ready2, 10)) {
            failure = name + "no " + c.ready2 + ": " + caller.received();
            return;
          }
        }
        // Let the host reach its read.
        ::poll(nullptr, 0, 200);
        before = Names(d);
        cpu_before = node.CpuSeconds();
      }  // the caller drops
      // The call ends at the read: the end report at once (milliseconds on a
      // machine that is not overloaded), or, at the error
      // handler's question, the hang-up (four seconds of guard pauses) and
      // the restart that follow it, without waiting for an answer.
      const auto dropped = Clock::now();
      const double slack = kSlowdown * LoadFactor();
      const bool question = std::string(c.where) == "error handler's question";
      const char* end_mark = question ? "INITIALIZING" : "END RUN: (1) Normal Exit";
      const size_t end_count = question ? 2 : 1;
      // The load average trails a burst of other tests by up to a minute, so
      // a bound near the real time fails on a moment's contention; three
      // seconds still catch a host that waits for a key, a timer or a
      // guard pause instead of ending.
      bool ended = WaitForCount(d, end_mark, end_count, (question ? 6 : 3) * slack);
      if (!ended) {
        bool late = WaitForCount(d, end_mark, end_count, 15 * slack);
        double after = std::chrono::duration<double>(Clock::now() - dropped).count();
        failure += name + (late ? "the call ended only after " + std::to_string(after) + " s; "
                                : std::string("the call did not end; "));
      }
      // Idle, not spinning, once the call is over.
      ::poll(nullptr, 0, 1500);
      double cpu = node.CpuSeconds() - cpu_before;
      if (cpu > 0.5 * slack)
        failure += name + "the host used " + std::to_string(cpu) + " s of CPU; ";
      std::string log = d.Read("host.log");
      if (log.find("AFTER-THE-DROP") != std::string::npos)
        failure += name + "a statement ran after the drop; ";
      std::set<std::string> after = Names(d);
      for (const std::string& f : after)
        if (!before.count(f)) failure += name + "wrote " + f + "; ";
      if (!node.Running()) failure += name + "the host ended; ";
      if (log.find("in the error handler") != std::string::npos)
        failure += name + "the error handler failed; ";
    });
  }
  for (auto& t : threads) t.join();
  for (auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace vortan
