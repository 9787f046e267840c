// The one key wait and its idle timers, for every reader that waits: each
// timer comes when it is due, and a node with nobody typing wakes for its
// deadlines and for nothing else. Against the fake clock, so the hours pass
// at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {
namespace {

// The hooks note in host variables when they ran; they can hold no state
// of their own.
void Note(Host& h, const std::string& what) {
  int n = int(NumericValue(LookupVariable(h, what + "S"))) + 1;
  AssignVariable(h, what + "S", NumberText(n, 7));
  AssignVariable(h, what + "_AT_" + std::to_string(n), NumberText(h.clock.Monotonic(), 15));
}

test::FakePort& PortOf(Host& h) {
  return *static_cast<test::FakePort*>(h.line.port.get());
}

// The inactivity prompt: answered with Enter the second time.
void AnswerSecondCheck(Host& h) {
  Note(h, "CHECK");
  if (LookupVariable(h, "CHECKS") == " 2") PortOf(h).received += "\r";
}

bool PollFindsNothing(Host& h) {
  Note(h, "POLL");
  return false;
}

class IdleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new host with a caller on line, for each case of a table.
  void Fresh() {
    t_ = std::make_unique<test::TestHost>();
    auto owned = std::make_unique<test::FakePort>(&t_->clock());
    port = owned.get();
    OpenPort(host(), std::move(owned));
    SetOnlineState(host(), OnlineState::kCaller);
    t_->console().ended_when_empty = false;  // an operator who types nothing
    host().input.olm_polling = true;
    host().input.deliver_messages = PollFindsNothing;
    host().input.session_check = AnswerSecondCheck;
    host().menus.items[1] = "One";
    host().menus.items[2] = "Two";
    start = clock().monotonic;
  }
  Host& host() { return t_->host(); }
  test::FakeClock& clock() { return t_->clock(); }
  // The times, from the start, that a hook noted under `what`.
  std::vector<double> Times(const std::string& what) {
    std::vector<double> times;
    int n = int(NumericValue(t_->Variable(what + "S")));
    for (int i = 1; i <= n; ++i)
      times.push_back(NumericValue(t_->Variable(what + "_AT_" + std::to_string(i))) - start);
    return times;
  }
  // The times the caller heard a bell.
  std::vector<double> Bells() {
    std::vector<double> times;
    for (const auto& [when, bytes] : port->writes)
      for (char c : bytes)
        if (c == '\a') times.push_back(when - start);
    return times;
  }
  static std::vector<double> Every(double step, double from, double to) {
    std::vector<double> times;
    for (double at = from; at <= to + 1e-9; at += step) times.push_back(at);
    return times;
  }
  static void ExpectTimes(const std::vector<double>& got, const std::vector<double>& want,
                          const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.05) << what << " " << i;
  }

  std::unique_ptr<test::TestHost> t_;
  test::FakePort* port = nullptr;
  double start = 0;
};

struct Reader {
  const char* name;
  const char* statement;
  bool bells_and_messages;  // the line input and the light bar; the key wait has neither
  // Messages are looked for every 10 seconds; the light bar starts that
  // period again when it draws itself anew after a prompt.
  double longest_poll_gap;
  double first_poll;  // the line input looks as it starts
};

const Reader kReaders[] = {
    {"line input", "INPUT 'Name? ' N", true, 10.05, 0},
    {"light bar", "SET N XMENU 5,10,9,40,'Pick'", true, 20.05, 10},
    {"key wait", "PRINT '@CWAIT()'", false, 0, 0},
};

TEST_F(IdleWaitTest, EachTimerComesWhenDueAndNothingElseWakesTheNode) {
  for (const Reader& r : kReaders) {
    Fresh();
    long wakes_before = clock().advances;
    EXPECT_EQ(t_->RunError(r.statement), 0) << r.name;
    // Answered at the second prompt, 600 seconds in.
    EXPECT_NEAR(clock().monotonic - start, 600, 0.05) << r.name;
    ExpectTimes(Times("CHECK"), {300, 600}, r.name);
    std::vector<double> bells;
    if (r.bells_and_messages) {
      // Five bells, then one with each prompt.
      bells = Every(50, 50, 300);
      for (double at : Every(50, 350, 600)) bells.push_back(at);
    }
    ExpectTimes(Bells(), bells, r.name);
    std::vector<double> polls = Times("POLL");
    if (r.bells_and_messages) {
      ASSERT_FALSE(polls.empty()) << r.name;
      EXPECT_NEAR(polls.front(), r.first_poll, 0.05) << r.name;
      polls.push_back(600);
      for (size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], i + 1 < polls.size() ? 10 : 0) << r.name << " " << i;
        EXPECT_LE(polls[i] - polls[i - 1], r.longest_poll_gap) << r.name << " " << i;
      }
    } else {
      EXPECT_EQ(polls.size(), 0u) << r.name;
    }
    // One wake for each thing that happened, and a few to spare; a wait
    // on a short fixed timer wakes thousands of times in ten minutes.
    long wakes = clock().advances - wakes_before;
    EXPECT_LE(wakes, long(bells.size() + polls.size() + 2 + 4)) << r.name;
  }
}

TEST_F(IdleWaitTest, CwaitHasNoTimersAndSleepsUntilTheKey) {
  host().input.session_check = [](Host& h) { Note(h, "CHECK"); };
  port->ReceiveAt(start + 1000, "k");
  long wakes_before = clock().advances;
  t_->Run("SET K CWAIT");
  EXPECT_EQ(t_->Variable("K"), "k");
  EXPECT_NEAR(clock().monotonic - start, 1000, 0.05);
  EXPECT_EQ(t_->Variable("CHECKS"), "");
  EXPECT_EQ(port->sent, "");
  EXPECT_LE(clock().advances - wakes_before, 2);
}

// Past the session deadline the line input and the light bar end the call
// at once, with the bell; the key wait knows only its idle period.
TEST_F(IdleWaitTest, TheSessionDeadlineIsMetWhereItApplies) {
  struct Case {
    Reader reader;
    double ends_at;
    std::vector<double> bells;
  };
  const Case cases[] = {
      {kReaders[0], 75, {50, 75}},
      {kReaders[1], 75, {50, 75}},
      {kReaders[2], 300, {}},
  };
  for (const Case& c : cases) {
    Fresh();
    host().input.session_check = nullptr;  // the built-in end of the call
    host().session_state.deadline = clock().seconds_of_day + 75;
    long wakes_before = clock().advances;
    EXPECT_EQ(t_->RunError(c.reader.statement), 1) << c.reader.name;
    EXPECT_NEAR(clock().monotonic - start, c.ends_at, 0.05) << c.reader.name;
    ExpectTimes(Bells(), c.bells, c.reader.name);
    EXPECT_LE(clock().advances - wakes_before, 15) << c.reader.name;
  }
}

// A key that arrives is taken as it arrives, however far off the next
// deadline is.
TEST_F(IdleWaitTest, KeysAreEchoedTheMomentTheyArrive) {
  const double arrivals[] = {0.25, 7.3, 49.9, 51.2};
  for (double at : arrivals) port->ReceiveAt(start + at, "x");
  port->ReceiveAt(start + 52, "\r");
  EXPECT_EQ(t_->RunError("INPUT 'Name? ' N"), 0);
  std::vector<double> echoes;
  for (const auto& [when, bytes] : port->writes)
    if (bytes == "x") echoes.push_back(when - start);
  ExpectTimes(echoes, {0.25, 7.3, 49.9, 51.2}, "echo");
  for (size_t i = 0; i < echoes.size(); ++i) EXPECT_NEAR(echoes[i], arrivals[i], 0.002) << i;
  EXPECT_EQ(Bells(), std::vector<double>{});  // each key restarted the bell
}

TEST_F(IdleWaitTest, AKeyTheLineTakesInWhileTheWaitLooksIsNotSleptOn) {
  // The carrier check is the last look before the wait blocks: what it took
  // in is waiting, and no descriptor will say so again.
  port->taken_in_at_carrier_check = "x";
  WaitForInput(host(), start + 50);
  EXPECT_LT(clock().monotonic - start, 0.01);
  EXPECT_EQ(t_->console().waits, 0);
  EXPECT_EQ(port->received, "x");
}

TEST_F(IdleWaitTest, ALossTheLineLearnsWhileTheWaitLooksIsNotSleptOn) {
  // The count is the last look before the wait blocks: a line that found its
  // input ended there has no descriptor left to wake the wait.
  port->carrier_lost_at_count = true;
  WaitForInput(host(), kNoDeadline);
  EXPECT_LT(clock().monotonic - start, 0.01);
  EXPECT_EQ(t_->console().waits, 0);
  EXPECT_TRUE(CallerGone(host()));
}

}  // namespace
}  // namespace vortan
