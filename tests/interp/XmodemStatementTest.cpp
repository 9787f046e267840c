// XMODEM through a whole host: a caller's program on the line answers the
// host's blocks, the direction words IN and OUT, file names through the
// drive view, and what the statement shows and leaves behind when a
// transfer fails or the caller drops.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "host/Host.h"
#include "interp/Variables.h"
#include "support/Fakes.h"
#include "support/TransferPeers.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

using namespace test;

// A caller's line with a transfer program at the other end: what the host
// writes goes to `peer`, whose answers arrive at once; a wait with nothing
// to read lets its timeout pass on the fake clock.
class PeerPort final : public Port {
 public:
  explicit PeerPort(FakeClock& clock) : clock_(clock) {}
  void Write(std::string_view bytes) override {
    std::string b(bytes);
    if (transparent) {
      raw_sent += b;
    } else {
      text_sent += b;
    }
    if (peer) peer(b);
  }
  int Pending(int timeout_ms) override {
    if (in.empty() && timeout_ms > 0) clock_.Advance(timeout_ms / 1000.0);
    return carrier ? int(in.size()) : 0;
  }
  std::string Read(int count) override {
    std::string s = in.substr(0, size_t(count));
    in.erase(0, s.size());
    if (drop_after_reads > 0 && --drop_after_reads == 0) carrier = false;
    return s;
  }
  bool Carrier() override { return carrier; }
  void Close() override {}
  void SetTransparent(bool on) override { transparent = on; }

  std::function<void(const std::string&)> Answer() {
    return [this](const std::string& b) { in += b; };
  }

  std::function<void(const std::string&)> peer;
  std::string in;
  std::string raw_sent, text_sent;
  bool transparent = false;
  bool carrier = true;
  int drop_after_reads = 0;  // the line drops after this many reads

 private:
  FakeClock& clock_;
};

class XmodemStatementTest : public ::testing::Test {
 protected:
  XmodemStatementTest() {
    auto port = std::make_unique<PeerPort>(t.clock());
    line = port.get();
    OpenPort(t.host(), std::move(port));
    SetOnlineState(t.host(), OnlineState::kCaller);
  }
  // Entries of drive C: other than the ones named.
  int Leftovers(std::initializer_list<const char*> expected) {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(t.dir().path())) {
      std::string name = e.path().filename().string();
      bool known = false;
      for (const char* x : expected) known = known || name == x;
      if (!known) ++n;
    }
    return n;
  }
  TestHost t;
  PeerPort* line;
};

TEST_F(XmodemStatementTest, OutSendsTheFileToTheCaller) {
  std::string data = RandomBytes(3000) + std::string(300, '\xFF');
  t.dir().Write("FILES.ZIP", data);
  ScriptedReceiver receiver(line->Answer(), true);
  line->peer = [&](const std::string& b) { receiver.OnPacket(b); };
  receiver.Call();
  std::string shown = t.Run("XMODEM OUT 'files.zip'");
  EXPECT_EQ(shown, "Transfer successful\r\n");
  EXPECT_TRUE(receiver.data == Padded(data, 128)) << receiver.data.size();
  EXPECT_EQ(receiver.long_blocks, 3);
  // The blocks went out with the line in transfer mode, the words after it.
  EXPECT_FALSE(line->transparent);
  EXPECT_EQ(line->text_sent, "Transfer successful\r\n");
  EXPECT_EQ(t.host().interp.args.count, 0);
}

TEST_F(XmodemStatementTest, InReceivesTheFileUnderItsName) {
  std::filesystem::create_directory(t.dir().File("UPLOADS"));
  std::string data = RandomBytes(2100, 5);
  struct Case {
    const char* statement;
    const char* file;  // as it lands on drive C:
  } cases[] = {
      {"XMODEM IN 'new.bin'", "NEW.BIN"},
      {"XMODEM IN '\\UPLOADS\\PIC.GIF'", "UPLOADS/PIC.GIF"},
      {"XMODEM IN NAME", "FROMVAR.TXT"},
  };
  t.Run("SET NAME 'FromVar.txt'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ScriptedSender sender(line->Answer(), data);
    line->peer = [&](const std::string& b) { sender.OnBytes(b); };
    EXPECT_EQ(t.Run(c.statement), "Transfer successful\r\n");
    EXPECT_TRUE(sender.finished);
    ASSERT_TRUE(t.dir().Exists(c.file));
    EXPECT_TRUE(t.dir().Read(c.file) == Padded(data, 128));
    EXPECT_EQ(t.host().interp.args.count, 0);
  }
  EXPECT_EQ(Leftovers({"NEW.BIN", "UPLOADS", "PIC.GIF", "FROMVAR.TXT"}), 0);
}

TEST_F(XmodemStatementTest, FailedTransfersSayUnsuccessfulAndLeaveNothing) {
  t.dir().Write("HERE.TXT", "here");
  struct Case {
    const char* name;
    const char* statement;
    std::function<void(PeerPort&, std::string&)> arrange;  // may set bytes the caller sends
  } cases[] = {
      {"a file that is not there", "XMODEM OUT 'MISSING.ZIP'", nullptr},
      {"a caller who never starts", "XMODEM IN 'UP.BIN'", nullptr},
      {"a caller who cancels", "XMODEM IN 'UP.BIN'",
       [](PeerPort& p, std::string&) {
         p.peer = [&p](const std::string& b) {
           if (b == "C") p.in += Block(1, "abc", true) + "\x18\x18";
         };
       }},
      {"a flood of noise", "XMODEM IN 'UP.BIN'",
       [](PeerPort& p, std::string&) {
         p.peer = [&p](const std::string& b) {
           if (b == "C" || b == "\x15") p.in += std::string(3000, 'Z');
         };
       }},
      {"a receiver who cancels", "XMODEM OUT 'HERE.TXT'",
       [](PeerPort& p, std::string&) {
         p.in = "C";
         p.peer = [&p](const std::string& b) {
           if (b[0] == '\x01') p.in += "\x18\x18";
         };
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    line->peer = nullptr;
    line->in.clear();
    line->raw_sent.clear();
    std::string unused;
    if (c.arrange) c.arrange(*line, unused);
    EXPECT_EQ(t.Run(c.statement), "Transfer unsuccessful\r\n");
    EXPECT_FALSE(line->transparent);
    // The host gave up out loud, unless the caller did first.
    if (std::string(c.name).find("who cancels") == std::string::npos) {
      EXPECT_NE(line->raw_sent.find("\x18\x18"), std::string::npos);
    }
    // Nothing of the transfer is left to be read as keys.
    EXPECT_EQ(line->in, "");
    EXPECT_EQ(Leftovers({"HERE.TXT"}), 0);
  }
}

TEST_F(XmodemStatementTest, WithoutACallerNothingWaits) {
  SetOnlineState(t.host(), OnlineState::kOpen);
  double before = t.clock().monotonic;
  EXPECT_EQ(t.Run("XMODEM IN 'UP.BIN'"), "Transfer unsuccessful\r\n");
  EXPECT_EQ(t.clock().monotonic, before);
  EXPECT_EQ(line->raw_sent, "");
  EXPECT_FALSE(t.dir().Exists("UP.BIN"));
}

TEST_F(XmodemStatementTest, ADroppedLineEndsTheCallAndLeavesNoFile) {
  std::string data = RandomBytes(5000);
  for (const char* statement : {"XMODEM IN 'UP.BIN'", "XMODEM OUT 'DOWN.BIN'"}) {
    SCOPED_TRACE(statement);
    t.dir().Write("DOWN.BIN", data);
    line->carrier = true;
    line->in.clear();
    ScriptedSender sender(line->Answer(), data);
    ScriptedReceiver receiver(line->Answer(), true);
    bool in = std::string(statement).find(" IN ") != std::string::npos;
    line->peer = [&](const std::string& b) { in ? sender.OnBytes(b) : receiver.OnPacket(b); };
    if (!in) receiver.Call();
    line->drop_after_reads = 3;
    EXPECT_EQ(t.RunError(statement), 1);
    EXPECT_FALSE(t.dir().Exists("UP.BIN"));
    EXPECT_EQ(Leftovers({"DOWN.BIN"}), 0);
    EXPECT_FALSE(line->transparent);
  }
}

}  // namespace
}  // namespace vortan
