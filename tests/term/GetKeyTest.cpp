// The forms' key: a caller's escape sequences gathered for a quarter
// second and read as cursor keys, local extended keys as NUL and scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/GetKey.h"

using namespace std::string_literals;

namespace vortan {
namespace {

// A caller on line; the local keyboard stays silent for ever.
test::FakePort& GoOnline(test::TestHost& t) {
  auto port = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort* raw = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.console().ended_when_empty = false;
  return *raw;
}

class GetKeyTest : public ::testing::Test {
 protected:
  test::FakePort& GoOnline() { return vortan::GoOnline(t); }
  test::TestHost t;
};

struct SequenceCase {
  const char* name;
  std::string sent;  // what the caller's terminal sends at once
  std::string key;
};

TEST(GetKeyCases, CallersSequencesBecomeCursorKeys) {
  const SequenceCase cases[] = {
      {"up", "\x1b[A", "\0\x48"s},
      {"down", "\x1b[B", "\0\x50"s},
      {"right", "\x1b[C", "\0\x4d"s},
      {"left", "\x1b[D", "\0\x4b"s},
      {"application mode right", "\x1bOC", "\0\x4d"s},
      {"lone escape", "\x1b", "\x1b"},
      {"half a sequence", "\x1b[", "\x1b["},
      // A key the forms do not know stays one key, which they ignore.
      {"page up", "\x1b[5~", "\x1b[5~"},
      // Everything that arrives within the wait is one key.
      {"flood of rights", "\x1b[C\x1b[C\x1b[C", "\0\x4d"s},
      {"letter", "x", "x"},
  };
  for (const SequenceCase& c : cases) {
    test::TestHost fresh;
    test::FakePort& port = vortan::GoOnline(fresh);
    port.received = c.sent;
    EXPECT_EQ(GetKey(fresh.host()), c.key) << c.name;
    EXPECT_EQ(port.received, "") << c.name;
  }
}

TEST_F(GetKeyTest, OnlyWhatArrivesWithinAQuarterSecondJoinsTheEscape) {
  test::FakePort& port = GoOnline();
  double now = t.clock().monotonic;
  port.received = "\x1b";
  port.ReceiveAt(now + 0.1, "[C");
  port.ReceiveAt(now + 0.5, "x");
  EXPECT_EQ(GetKey(t.host()), "\0\x4d"s);
  EXPECT_EQ(GetKey(t.host()), "x");

  double later = t.clock().monotonic;
  port.received = "\x1b";
  port.ReceiveAt(later + 0.3, "[C");
  EXPECT_EQ(GetKey(t.host()), "\x1b");
  EXPECT_EQ(GetKey(t.host()), "[");
  EXPECT_EQ(GetKey(t.host()), "C");
}

TEST_F(GetKeyTest, WaitsWithoutSpinning) {
  test::FakePort& port = GoOnline();
  port.ReceiveAt(t.clock().monotonic + 120, "k");
  EXPECT_EQ(GetKey(t.host()), "k");
  EXPECT_LT(t.console().waits, 10);
}

TEST_F(GetKeyTest, LocalKeysAsTheyCome) {
  t.console().TypeExtended(72);
  t.console().Type(
      "\x1b"
      "a");
  EXPECT_EQ(GetKey(t.host()), "\0\x48"s);
  // The local keyboard sends its cursor keys whole: its ESC is ESC at once.
  double before = t.clock().monotonic;
  EXPECT_EQ(GetKey(t.host()), "\x1b");
  EXPECT_EQ(t.clock().monotonic, before);
  EXPECT_EQ(GetKey(t.host()), "a");
}

TEST_F(GetKeyTest, CtrlCAndALostCallerEndTheCall) {
  test::FakePort& port = GoOnline();
  port.received = "\x03";
  try {
    GetKey(t.host());
    ADD_FAILURE() << "Ctrl-C read as a key";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 1);
  }
  port.carrier = false;
  try {
    GetKey(t.host());
    ADD_FAILURE() << "a caller gone still gave a key";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 1);
  }
}

}  // namespace
}  // namespace vortan
