// The telnet side of a caller's line on its own: what a caller's options,
// subnegotiations and compressed data turn into, as keys for the host and
// as replies on the wire.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Telnet.h"

namespace vortan {
namespace {

const std::string kIac = "\xFF";
const std::string kSb = "\xFF\xFA";
const std::string kSe = "\xFF\xF0";

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// 100,000 letters k in a zlib stream of 121 bytes.
const std::string kCompressedLetters = FromHex(
    "78daedc12101000000c3a0c0ebef5fe302280000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000e0d50038b44e6e");

struct Line {
  Line() : codec(true, false, [this](std::string_view b) { replies.append(b); }) {
    codec.Start();
    replies.clear();
  }
  // Feeds `bytes` in reads of `chunk` bytes.
  void Receive(const std::string& bytes, size_t chunk = 4096) {
    for (size_t at = 0; at < bytes.size(); at += chunk)
      codec.Decode(std::string_view(bytes).substr(at, chunk), keys);
  }
  LineCodec codec;
  std::string keys;
  std::string replies;
};

TEST(TelnetTest, OptionsTheHostNeverOfferedAreRefused) {
  struct Case {
    const char* name;
    std::string sent, reply;
  } cases[] = {
      {"DO COMPRESS2", "\xFF\xFD\x56", "\xFF\xFC\x56"},
      {"WILL COMPRESS2", "\xFF\xFB\x56", "\xFF\xFE\x56"},
      {"DO COMPRESS", "\xFF\xFD\x55", "\xFF\xFC\x55"},
      {"WILL TERMINAL-TYPE", "\xFF\xFB\x18", "\xFF\xFE\x18"},
      {"DO LINEMODE", "\xFF\xFD\x22", "\xFF\xFC\x22"},
  };
  for (const Case& c : cases) {
    Line line;
    line.Receive(c.sent + "ok");
    EXPECT_EQ(line.replies, c.reply) << c.name;
    EXPECT_EQ(line.keys, "ok") << c.name;
  }
}

// Compression was never agreed, so what follows its start marker is plain
// data: a few bytes stay a few keys and are never inflated.
TEST(TelnetTest, UnsolicitedCompressionIsNeverInflated) {
  for (const std::string& before : {std::string(), std::string("\xFF\xFB\x56\xFF\xFD\x56")}) {
    Line line;
    line.Receive(before + kSb + "\x56" + kSe + kCompressedLetters);
    EXPECT_EQ(line.keys, kCompressedLetters);
    EXPECT_EQ(line.keys.find("kkkk"), std::string::npos);
  }
}

// A subnegotiation carries nothing for the host however long it is: none of
// it, and nothing after its end, turns into keys by its size.
TEST(TelnetTest, SubnegotiationsOfAnyLengthAreDroppedWhole) {
  struct Case {
    const char* name;
    std::string sent, keys;
  } cases[] = {
      {"short", "a" + kSb + "\x18\x00xterm" + kSe + "b", "ab"},
      {"100 KB", "a" + kSb + "\x27" + std::string(100 * 1024, 'x') + kSe + "b", "ab"},
      {"100 KB of escaped 255",
       "a" + kSb + "\x18" +
           [] {
             std::string s;
             for (int i = 0; i < 50 * 1024; ++i) s += "\xFF\xFF";
             return s;
           }() +
           kSe + "b",
       "ab"},
      {"cut short by a command", "a" + kSb + "\x18xte\xFF\xFD\x01" + "b", "ab"},
      {"one start after another", "a" + kSb + "\x18xx" + kSb + "\x1Fyy" + kSe + "b", "ab"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096)}) {
      Line line;
      line.Receive(c.sent, chunk);
      EXPECT_EQ(line.keys, c.keys) << c.name << ", reads of " << chunk;
    }
  }
}

// What the host sends reaches the wire with every IAC doubled and, until
// the caller takes binary, every CR not followed by LF in the same write
// padded with NUL; everything else passes as it is, whole.
TEST(TelnetTest, HostBytesOnTheWire) {
  using namespace std::string_literals;
  struct Case {
    std::string sent, plain, binary;
  } cases[] = {
      {"a line of text", "a line of text", "a line of text"},
      {"one\r\ntwo\r\n", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"over\rwritten", "over\r\0written"s, "over\rwritten"},
      {"ends in CR\r", "ends in CR\r\0"s, "ends in CR\r"},
      {"\r\n\r", "\r\n\r\0"s, "\r\n\r"},
      {"\r\r\n", "\r\0\r\n"s, "\r\r\n"},
      {"y\xFF\xFF"
       "es",
       "y\xFF\xFF\xFF\xFF"
       "es",
       "y\xFF\xFF\xFF\xFF"
       "es"},
      {"\xFF\r", "\xFF\xFF\r\0"s, "\xFF\xFF\r"},
      {"\xB0\xB1\xB2 blocks", "\xB0\xB1\xB2 blocks", "\xB0\xB1\xB2 blocks"},
  };
  for (bool binary : {false, true}) {
    for (const Case& c : cases) {
      Line line;
      if (binary) line.Receive("\xFF\xFD\x00"s);  // DO BINARY
      line.replies.clear();
      line.codec.Encode(c.sent);
      EXPECT_EQ(line.replies, binary ? c.binary : c.plain) << binary << " " << c.sent;
    }
  }
}

}  // namespace
}  // namespace vortan
