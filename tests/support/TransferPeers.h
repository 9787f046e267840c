// Scripted peers for file transfers: a sender and a receiver of the block
// protocol, written from the protocol's description rather than from the
// host's code, that answer what they are sent by queueing bytes, and can
// spoil a block or an answer on purpose.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/Crc16.h"

namespace vortan::test {

inline constexpr char kSoh = 0x01, kStx = 0x02, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18;

inline std::string RandomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen() & 0xFF);
  return s;
}

inline std::string Padded(std::string data, size_t block) {
  if (data.size() % block) data.append(block - data.size() % block, '\x1A');
  return data;
}

inline std::string Block(unsigned number, std::string data, bool crc) {
  size_t size = data.size() > 128 ? 1024 : 128;
  data = Padded(data, size);
  std::string b(1, size == 1024 ? kStx : kSoh);
  b += char(number & 0xFF);
  b += char(255 - (number & 0xFF));
  b += data;
  if (crc) {
    b += CrcText(data);
  } else {
    unsigned sum = 0;
    for (unsigned char c : data) sum += c;
    b += char(sum & 0xFF);
  }
  return b;
}

// A sender to test the receiver against: answers C (CRC) or NAK at the
// start, moves on at ACK, repeats at NAK, and ends with EOT until ACKed.
// `block_size` 1024 sends long blocks while a whole one is left.
struct ScriptedSender {
  ScriptedSender(std::function<void(const std::string&)> answer, std::string d, size_t size = 1024,
                 bool knows_crc = true)
      : queue(std::move(answer)), data(std::move(d)), block_size(size), knows_crc(knows_crc) {
    for (size_t at = 0; at < data.size();) {
      size_t n = block_size == 1024 && data.size() - at >= 1024 ? 1024 : 128;
      chunks.push_back(data.substr(at, n));
      at += n;
    }
  }
  void OnBytes(const std::string& bytes) {
    for (char c : bytes) OnByte(c);
  }
  void SendCurrent() {
    if (next < chunks.size()) {
      std::string b = Block(unsigned(next + 1), chunks[next], crc);
      if (tamper) tamper(next, b);
      queue(b);
    } else {
      queue(std::string(1, kEot));
      ++eots;
    }
  }
  void OnByte(char c) {
    if (finished) return;  // what the host says afterwards is no answer
    if (!started) {
      if (c == 'C' && !knows_crc) return;
      if (c != 'C' && c != kNak) return;
      started = true;
      crc = c == 'C';
      SendCurrent();
      return;
    }
    if (c == kAck && int(next) == lose_ack_of) {
      lose_ack_of = -1;  // as if it never came: the block goes again
      SendCurrent();
      return;
    }
    if (c == kAck) {
      if (next >= chunks.size()) {
        finished = true;
        return;
      }
      ++next;
      SendCurrent();
    } else if (c == kNak) {
      SendCurrent();
    }
  }
  std::function<void(const std::string&)> queue;
  std::string data;
  size_t block_size;
  bool knows_crc;
  std::vector<std::string> chunks;
  size_t next = 0;
  bool started = false, crc = false, finished = false;
  int eots = 0;
  int lose_ack_of = -1;  // the index of a block whose first ACK is lost
  // May change a block before it goes out (its index, its bytes).
  std::function<void(size_t, std::string&)> tamper;
};

// A receiver to test the sender against: calls with C or NAK, checks each
// block, ACKs it (or what `answer` says), NAKs the first EOT.
struct ScriptedReceiver {
  ScriptedReceiver(std::function<void(const std::string&)> answer, bool crc)
      : queue(std::move(answer)), crc(crc) {}
  void Call() { queue(std::string(1, crc ? 'C' : kNak)); }
  void OnPacket(const std::string& p) {
    if (eots >= 2 || p.empty()) return;  // done: what follows is no packet
    if (p.size() == 1 && p[0] == kEot) {
      ++eots;
      queue(std::string(1, eots == 1 ? kNak : kAck));
      return;
    }
    if (p[0] != kSoh && p[0] != kStx) {
      noise += p;  // CAN, or text the host shows once it gave up
      return;
    }
    ++blocks;
    size_t size = p[0] == kStx ? 1024 : 128;
    ASSERT_EQ(p.size(), 3 + size + (crc ? 2 : 1));
    EXPECT_EQ((unsigned char)p[1] + (unsigned char)p[2], 255);
    std::string body = p.substr(3, size);
    if (crc) {
      EXPECT_EQ(p.substr(3 + size), CrcText(body));
    } else {
      unsigned sum = 0;
      for (unsigned char c : body) sum += c;
      EXPECT_EQ((unsigned char)p[3 + size], sum & 0xFF);
    }
    if (size == 1024) ++long_blocks;
    char reply = answer ? answer(blocks) : kAck;
    if (reply == kAck && (unsigned char)p[1] == ((received_blocks + 1) & 0xFF)) {
      data += body;
      ++received_blocks;
    }
    if (reply) queue(std::string(1, reply));
  }
  std::function<void(const std::string&)> queue;
  bool crc;
  std::string data;
  int blocks = 0, long_blocks = 0, received_blocks = 0, eots = 0;
  std::string noise;                // what came that is no block
  std::function<char(int)> answer;  // 0: no answer at all
};

}  // namespace vortan::test
