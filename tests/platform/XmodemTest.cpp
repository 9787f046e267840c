// The block protocol against scripted peers on an in-memory line whose
// clock runs only when a side waits: whole files both ways in both checks,
// and the faults a line brings (broken and repeated blocks, lost answers,
// noise, CAN CAN, a dropped line, a peer that never answers).
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "platform/Xmodem.h"
#include "support/Fakes.h"
#include "support/TransferPeers.h"
#include "text/Crc16.h"

namespace vortan {
namespace {

using namespace test;

// One side of the transfer under test. What it sends goes to `peer`, which
// answers by queueing bytes; a wait with nothing queued lets its whole
// timeout pass.
struct Wire final : TransferLine {
  // The peer runs inside this call, so its answer is already in the queue when the sender of the
  // bytes starts to wait. With no peer the bytes are only recorded, which plays a silent far end.
  void Send(std::string_view bytes) override {
    sent += bytes;
    ++sends;
    if (peer) peer(std::string(bytes));
  }
  int Receive(int timeout_ms) override {
    // Queued bytes come out before a drop is reported, so a block cut short by a lost line is
    // still read up to its last byte.
    if (in.empty()) {
      if (gone) return kGone;
      now += timeout_ms / 1000.0;
      return kTimedOut;
    }
    now += byte_seconds;
    // Without the cast a byte such as 0xFF would turn into a negative int where char is signed,
    // instead of 255.
    unsigned char c = (unsigned char)in.front();
    in.pop_front();
    return c;
  }
  double Now() override { return now; }
  void Queue(const std::string& bytes) { in.insert(in.end(), bytes.begin(), bytes.end()); }
  // The function returned keeps a pointer to this Wire, so the Wire must outlive the scripted peer
  // that holds it and must not be moved. The tests declare the Wire first for that reason.
  std::function<void(const std::string&)> Answer() {
    return [this](const std::string& bytes) { Queue(bytes); };
  }

  std::function<void(const std::string&)> peer;
  std::deque<char> in;
  std::string sent;
  int sends = 0;
  bool gone = false;
  double now = 0;
  double byte_seconds = 0.001;  // about a 9600 bit/s line
};

struct StringSource final : TransferSource {
  explicit StringSource(std::string d) : data(std::move(d)) {}
  // The end of the data is a true return with got at 0, not a failure. Copying from a position
  // equal to the size is allowed, so an empty string takes the same path.
  bool Read(char* buffer, size_t size, size_t& got) override {
    got = std::min(size, data.size() - at);
    data.copy(buffer, got, at);
    at += got;
    return true;
  }
  std::string data;
  size_t at = 0;
};

struct StringSink final : TransferSink {
  // Writing never fails here, so a transfer into this sink that ends badly does so because of the
  // line or the peer.
  bool Write(std::string_view bytes) override {
    data += bytes;
    return true;
  }
  std::string data;
};

TEST(XmodemTest, CrcMatchesTheCrcStatement) {
  for (const std::string& s : {std::string(), std::string("123456789"), RandomBytes(1024)})
    EXPECT_EQ(XmodemCrc(s), Crc16(s));
  // The known check value pins both routines down, since the loop above would also pass if they
  // shared one mistake.
  EXPECT_EQ(XmodemCrc("123456789"), 0x31C3);
}

// The sizes sit on both sides of the block edges. Padding goes up to the next 128 even with long
// blocks: 1025 bytes arrive as 1152, not 2048. The last row has 300 blocks, so the one-byte block
// number wraps past 255 on the way.
TEST(XmodemTest, ReceivesWholeFilesInEitherCheckAndBlockSize) {
  struct Case {
    size_t size;
    size_t block;
    bool crc;
    size_t padded_to;
  } cases[] = {
      {0, 1024, true, 0},       {1, 1024, true, 128},     {127, 1024, true, 128},
      {128, 1024, true, 128},   {129, 1024, true, 256},   {1023, 1024, true, 1024},
      {1024, 1024, true, 1024}, {1025, 1024, true, 1152}, {40000, 1024, true, 40064},
      {129, 128, false, 256},   {1025, 128, false, 1152}, {300 * 128, 128, true, 300 * 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in " << c.block << (c.crc ? " crc" : ""));
    Wire wire;
    std::string data = RandomBytes(c.size);
    ScriptedSender sender(wire.Answer(), data, c.block, c.crc);
    // Wire and sender refer to each other, so the sender is built on wire.Answer() first and
    // hooked up as the peer afterwards. A fresh pair per row keeps bytes and clock from leaking
    // into the next.
    wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
    StringSink sink;
    TransferResult r = XmodemReceive(wire, sink);
    EXPECT_EQ(r.end, TransferEnd::kDone);
    EXPECT_TRUE(sender.finished);
    EXPECT_EQ(sender.crc, c.crc);
    EXPECT_EQ(sink.data.size(), c.padded_to);
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of random bytes; only
    // the size is shown.
    EXPECT_TRUE(sink.data == Padded(data, 128)) << sink.data.size() << " bytes";
    EXPECT_EQ(sender.eots, 2);  // the first EOT is asked for again
  }
}

TEST(XmodemTest, ReceiverRecoversFromBrokenAndRepeatedBlocks) {
  std::string data = RandomBytes(5000);
  struct Case {
    const char* name;
    std::function<void(size_t, std::string&)> tamper;
  } cases[] = {
      {"a flipped data byte",
       [](size_t i, std::string& b) {
         // Byte 100 lies past the three header bytes, so the header stays valid and only the check
         // can notice the change.
         if (i == 2) b[100] ^= 0x40;
       }},
      {"a bad CRC",
       [](size_t i, std::string& b) {
         if (i == 0) b.back() ^= 1;
       }},
      {"a bad complement",
       [](size_t i, std::string& b) {
         // Byte 2 is the complement of the block number, so the header contradicts itself while
         // data and check are intact.
         if (i == 1) b[2] ^= 1;
       }},
      {"a short block",
       [](size_t i, std::string& b) {
         // The missing bytes never come, so the receiver has to notice the end of the block by a
         // timeout.
         if (i == 3) b.resize(500);
       }},
      {"noise before the header",
       [](size_t i, std::string& b) {
         if (i == 1) b = "xyz\r\n" + b;
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire wire;
    ScriptedSender sender(wire.Answer(), data);
    wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
    std::set<size_t> tampered;
    sender.tamper = [&](size_t i, std::string& b) {
      // insert reports true only the first time an index is seen, so the repeat of a spoiled block
      // goes out intact. Spoiling the repeats as well would use up the tries, as "every block
      // broken" shows in the next test.
      if (tampered.insert(i).second) c.tamper(i, b);  // once per block
    };
    StringSink sink;
    EXPECT_EQ(XmodemReceive(wire, sink).end, TransferEnd::kDone);
    EXPECT_TRUE(sink.data == Padded(data, 128)) << sink.data.size() << " bytes";
  }

  // The sender missed an ACK and sends the block again: written once.
  Wire wire;
  ScriptedSender sender(wire.Answer(), data);
  wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
  sender.lose_ack_of = 2;
  StringSink sink;
  // A repeat that was written twice would make the sink longer than the padded data, so the
  // comparison below catches it.
  EXPECT_EQ(XmodemReceive(wire, sink).end, TransferEnd::kDone);
  EXPECT_TRUE(sink.data == Padded(data, 128)) << sink.data.size() << " bytes";
}

// Each row changes the wire or the sender after both are built and before the receive starts. The
// receiver must send CAN CAN when it gives up itself, but not when the sender cancelled or the
// line is gone.
TEST(XmodemTest, ReceiverEndings) {
  std::string data = RandomBytes(3000);
  struct Case {
    const char* name;
    std::function<void(Wire&, ScriptedSender&)> arrange;
    TransferEnd end;
    bool cancels;  // the receiver sent CAN CAN
  } cases[] = {
      {"the sender cancels",
       [](Wire&, ScriptedSender& s) {
         s.tamper = [](size_t i, std::string& b) {
           if (i == 1) b = std::string(2, kCan);
         };
       },
       TransferEnd::kCancelled, false},
      {"a lone CAN is noise",
       [](Wire&, ScriptedSender& s) {
         s.tamper = [](size_t i, std::string& b) {
           // The "x" separates the CAN from what follows, so no pair forms, and the untouched
           // block behind it must still be accepted.
           if (i == 1) b = std::string(1, kCan) + "x" + b;
         };
       },
       TransferEnd::kDone, false},
      {"the line drops",
       [](Wire& w, ScriptedSender& s) {
         s.tamper = [&w](size_t i, std::string& b) {
           if (i == 1) {
             b.resize(300);
             // The drop is set while the block is being sent, so the 300 bytes that remain are
             // read first and the next wait finds the line gone.
             w.gone = true;
           }
         };
       },
       TransferEnd::kGone, false},
      {"a block out of step",
       [data](Wire&, ScriptedSender& s) {
         s.tamper = [data](size_t i, std::string& b) {
           // The block is well formed with a good check, but 5 is neither the number due nor a
           // repeat of the last one, so it can't be taken as either.
           if (i == 1) b = Block(5, data.substr(0, 1024), true);
         };
       },
       TransferEnd::kFailed, true},
      {"the sender never starts", [](Wire& w, ScriptedSender&) { w.peer = nullptr; },
       TransferEnd::kFailed, true},
      {"every block broken",
       [](Wire&, ScriptedSender& s) {
         s.tamper = [](size_t i, std::string& b) {
           // There is no once-only guard here, so every repeat is broken too and the tries run
           // out.
           if (i == 1) b[50] ^= 1;
         };
       },
       TransferEnd::kFailed, true},
      {"a flood of noise instead of blocks",
       [](Wire& w, ScriptedSender& s) {
         s.tamper = [](size_t i, std::string& b) {
           if (i >= 1) b = std::string(20000, 'U');
         };
         // At this speed one flood of 20000 bytes lasts 10 seconds of line time. The line is busy
         // rather than quiet, so the receiver must also give up while bytes keep coming.
         w.byte_seconds = 0.0005;
       },
       TransferEnd::kFailed, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire wire;
    ScriptedSender sender(wire.Answer(), data);
    wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
    c.arrange(wire, sender);
    StringSink sink;
    TransferResult r = XmodemReceive(wire, sink);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(wire.sent.find(std::string(2, kCan)) != std::string::npos, c.cancels);
    // No waiting for ever: ten tries of at most the answer time and a purge.
    EXPECT_LT(wire.now, 250);
  }
}

// A long block is used only while 1024 bytes or more are left, and the rest goes in short ones.
// With CRC, 2100 bytes make two long blocks and one short for the last 52, and 1023 make eight
// short. With the plain sum, 1025 make nine short. The blocks column counts both kinds.
TEST(XmodemTest, SendsLongBlocksOnlyToACrcReceiver) {
  struct Case {
    size_t size;
    bool crc;
    int blocks, long_blocks;
  } cases[] = {
      {0, true, 0, 0},     {1, true, 1, 0},    {128, true, 1, 0},  {129, true, 2, 0},
      {1023, true, 8, 0},  {1024, true, 1, 1}, {1025, true, 2, 1}, {2100, true, 3, 2},
      {1025, false, 9, 0}, {127, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.crc ? " crc" : " sum"));
    Wire wire;
    ScriptedReceiver receiver(wire.Answer(), c.crc);
    wire.peer = [&receiver](const std::string& b) { receiver.OnPacket(b); };
    // The call has to be queued before XmodemSend starts, since everything runs on one thread and
    // nothing else could place it while the sender waits.
    receiver.Call();
    std::string data = RandomBytes(c.size, 3);
    StringSource source(data);
    TransferResult r = XmodemSend(wire, source);
    EXPECT_EQ(r.end, TransferEnd::kDone);
    // The result counts the bytes of the file without the padding, while the receiver's data
    // includes it.
    EXPECT_EQ(r.bytes, c.size);
    EXPECT_EQ(receiver.blocks, c.blocks);
    EXPECT_EQ(receiver.long_blocks, c.long_blocks);
    EXPECT_TRUE(receiver.data == Padded(data, 128)) << receiver.data.size() << " bytes";
    EXPECT_EQ(receiver.eots, 2);
  }
}

TEST(XmodemTest, SenderEndings) {
  std::string data = RandomBytes(2000);
  struct Case {
    const char* name;
    // The argument counts blocks from 1, repeats included. A NAK at 1 is therefore followed by an
    // ACK at 2 for the same block.
    std::function<char(int)> answer;  // per block: ACK, NAK, CAN, 0 for silence
    TransferEnd end;
    // The 2000 bytes take one long block and eight short ones for the other 976, nine in all, so
    // one repeat makes 10. In the rows that give up, the 10 are all tries of the first block.
    int blocks;  // blocks the receiver saw, repeats counted
    bool cancels;
  } cases[] = {
      {"one NAK repeats the block", [](int n) { return n == 1 ? kNak : kAck; }, TransferEnd::kDone,
       10, false},
      {"a lost answer repeats the block", [](int n) { return n == 2 ? char(0) : kAck; },
       TransferEnd::kDone, 10, false},
      {"the receiver cancels", [](int n) { return n == 2 ? kCan : kAck; }, TransferEnd::kCancelled,
       2, false},
      {"ten NAKs give up", [](int) { return kNak; }, TransferEnd::kFailed, 10, true},
      {"silence gives up", [](int) { return char(0); }, TransferEnd::kFailed, 10, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire wire;
    ScriptedReceiver receiver(wire.Answer(), true);
    wire.peer = [&receiver](const std::string& b) { receiver.OnPacket(b); };
    receiver.answer = c.answer;
    // CAN is sent twice, as a receiver gives up.
    auto plain = receiver.answer;
    // An answer is a single char, so the extra CAN is queued here and the returned one makes the
    // pair. The old function is held by value because receiver.answer is being replaced, and
    // calling through it would call this wrapper again.
    receiver.answer = [plain, &wire](int n) {
      char r = plain(n);
      if (r == kCan) wire.Queue(std::string(1, kCan));
      return r;
    };
    receiver.Call();
    StringSource source(data);
    TransferResult r = XmodemSend(wire, source);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(receiver.blocks, c.blocks);
    EXPECT_EQ(wire.sent.find(std::string(2, kCan)) != std::string::npos, c.cancels);
    if (c.end == TransferEnd::kDone) {
      EXPECT_TRUE(receiver.data == Padded(data, 128)) << receiver.data.size() << " bytes";
    }
  }
}

TEST(XmodemTest, SenderWaitsForTheFirstCallThroughNoise) {
  Wire wire;
  ScriptedReceiver receiver(wire.Answer(), false);
  wire.peer = [&receiver](const std::string& b) { receiver.OnPacket(b); };
  // The noise is queued ahead of the call, so the sender must read through it. The lone CAN is
  // followed by "x" and must not count as a cancel.
  wire.Queue("hello\r\n" + std::string(1, kCan) + "x");
  receiver.Call();
  StringSource source("abc");
  EXPECT_EQ(XmodemSend(wire, source).end, TransferEnd::kDone);
  EXPECT_TRUE(receiver.data == Padded("abc", 128)) << receiver.data.size() << " bytes";

  Wire silent;
  StringSource nothing("abc");
  EXPECT_EQ(XmodemSend(silent, nothing).end, TransferEnd::kFailed);
  // The five CANs are all that was sent, so no block goes out before a receiver has called.
  EXPECT_EQ(silent.sent, std::string(5, kCan));
  // The minute passes on the wire's own clock, so the test itself does not wait.
  EXPECT_NEAR(silent.now, 60, 1);
}

TEST(XmodemTest, FilesArriveWholeOrNotAtAll) {
  test::TempDir dir;
  std::string data = RandomBytes(2500, 11);
  dir.Write("OLD.BIN", "old contents");

  // Done: the file has its name and the padded data, replacing the old one.
  {
    Wire wire;
    ScriptedSender sender(wire.Answer(), data);
    wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
    EXPECT_EQ(XmodemReceiveFile(wire, dir.File("OLD.BIN")).end, TransferEnd::kDone);
    EXPECT_EQ(dir.Read("OLD.BIN"), Padded(data, 128));
  }
  // Dropped or cancelled midway: neither the name nor any other file shows.
  dir.Write("KEEP.BIN", "kept");
  for (bool drop : {true, false}) {
    // One name is new and the other already has a file, so a failed transfer must neither create
    // the first nor touch the second.
    for (const char* name : {"NEW.BIN", "KEEP.BIN"}) {
      SCOPED_TRACE(testing::Message() << name << (drop ? " dropped" : " cancelled"));
      Wire wire;
      ScriptedSender sender(wire.Answer(), data);
      wire.peer = [&sender](const std::string& b) { sender.OnBytes(b); };
      sender.tamper = [&wire, drop](size_t i, std::string& b) {
        // Only the block with index 1 is hit, so the transfer breaks off after data has already
        // arrived, when a partial file could be left behind.
        if (i != 1) return;
        if (drop) {
          b.resize(200);
          wire.gone = true;
        } else {
          b = std::string(2, kCan);
        }
      };
      EXPECT_EQ(XmodemReceiveFile(wire, dir.File(name)).end,
                drop ? TransferEnd::kGone : TransferEnd::kCancelled);
    }
    EXPECT_FALSE(dir.Exists("NEW.BIN"));
    EXPECT_EQ(dir.Read("KEEP.BIN"), "kept");
  }
  int entries = 0;
  // Counting every entry also finds a temporary file under a name the test doesn't know.
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // OLD.BIN and KEEP.BIN, no leftovers

  // A file to send that is not there: the receiver is told with CAN CAN.
  Wire wire;
  EXPECT_EQ(XmodemSendFile(wire, dir.File("MISSING.BIN")).end, TransferEnd::kFileError);
  EXPECT_EQ(wire.sent, std::string(5, kCan));
  Wire to_dir;
  // A directory is there under its path but has no bytes to send, and it must end the same way as
  // a missing file.
  EXPECT_EQ(XmodemSendFile(to_dir, dir.path()).end, TransferEnd::kFileError);
}

}  // namespace
}  // namespace vortan
