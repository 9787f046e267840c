// The caller log and the node status: how a call ended, the status
// records and the table `vortan --who` shows, and the line a call leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/CallRecord.h"
#include "host/Host.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

TEST(CallRecordTest, TheCauseOfTheEndIsNamed) {
  const struct {
    int code, site;
    const char* reason;
  } cases[] = {
      {1, 3801, "LOGOUT"},       {1, 5201, "carrier loss"}, {1, 5204, "carrier loss"},
      {1, 3504, "carrier loss"}, {1, 1401, "time limit"},   {1, 5203, "time limit"},
      {1, 1402, "inactivity"},   {1, 5202, "Ctrl-C"},       {99, 3701, "error 99"},
      {53, 1, "error 53"},       {1, 12345, "error 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(EndReason(c.code, c.site), c.reason) << c.site;
}

TEST(CallRecordTest, StatusRecordsMakeTheWhoTable) {
  std::string file = StatusRecord(1, "call", "2026-03-01 14:05:09", "Ann\x1b[2J") +
                     StatusRecord(2, "free", "2026-03-01 13:00:00", "") +
                     std::string(kStatusRecordSize, '\0') +  // a node never written
                     StatusRecord(4, "waiting", "2026-03-01 12:00:00", std::string(90, 'x'));
  EXPECT_EQ(StatusRecord(1, "call", "2026-03-01 14:05:09", "Ann").size(), 80u);
  EXPECT_EQ(file.substr(79, 1), "\n");
  EXPECT_EQ(WhoTable(file),
            "Node  State    Since                Caller\n"
            "   1  in call  2026-03-01 14:05:09  Ann?[2J\n"
            "   2  free     2026-03-01 13:00:00  \n"
            "   4  waiting  2026-03-01 12:00:00  " +
                std::string(46, 'x') + "\n");
}

TEST(CallRecordTest, TheNodeNumberIsTheNumberInHostnode) {
  EXPECT_EQ(NodeNumber("3"), 3);
  EXPECT_EQ(NodeNumber("NODE12"), 12);
  EXPECT_EQ(NodeNumber("MAIN"), 0);
  EXPECT_EQ(NodeNumber(""), 0);
}

// A caller on line drops; the ONLOGOUT statement then logs out: the line
// names the first cause, and the status shows the caller's name with the
// call's start.
class CallOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    Host& h = t_.host();
    auto port = std::make_unique<test::FakePort>(&t_.clock());
    port_ = port.get();
    port_->reopenable = true;
    OpenPort(h, std::move(port));
    SetOnlineState(h, OnlineState::kCaller);
    h.session_state.port_number = 1;
    h.session_state.direct_rate = "9600";  // no modem to hang up
    h.modem.connect_rate = 9600;
    std::string dir = t_.dir().path();
    h.env = [dir](const std::string& n) -> std::string {
      if (n == "VORTAN_CALLLOG") return dir + "/CALLERS.LOG";
      if (n == "VORTAN_STATUS") return dir + "/NODES.STS";
      if (n == "HOSTNODE") return "2";
      if (n == "VORTAN_COM1") return "stdio,telnet";
      return {};
    };
  }
  test::TestHost t_;
  test::FakePort* port_ = nullptr;
};

TEST_F(CallOnLine, TheCallLeavesOneLineWithItsFirstCause) {
  Host& h = t_.host();
  CallStarted(h);
  t_.Run("GLOBAL 1 'Ann'");
  std::string status = t_.dir().Read("NODES.STS");
  ASSERT_EQ(status.size(), 2u * kStatusRecordSize);
  EXPECT_EQ(status.substr(kStatusRecordSize, 13), "   2 call    ");
  EXPECT_EQ(status.substr(kStatusRecordSize + 33, 4), "Ann ");
  t_.Run("ONLOGOUT 'LOGOUT'");
  t_.clock().Advance(65);
  port_->carrier = false;
  h.session_state.privilege_level = 1;  // the prompt reads, and finds the caller gone
  EXPECT_STREQ(t_.RunLoopUntilDone().how, "restart");
  std::string log = t_.dir().Read("CALLERS.LOG");
  EXPECT_EQ(log.substr(19), " node 2 stdio 9600 bps 0:01:05 carrier loss\n") << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1);
}

}  // namespace
}  // namespace vortan
