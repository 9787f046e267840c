// A caller's line while a transfer or a door has it: the bytes of a file
// pass unchanged both ways, and only the telnet layer (doubled IAC,
// commands, CR NUL on a direction that is not binary) is undone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Telnet.h"

namespace vortan {
namespace {

using namespace std::string_literals;

const std::string kWillBinary = "\xFF\xFB\x00"s;
const std::string kDoBinary = "\xFF\xFD\x00"s;

struct Line {
  Line(bool telnet, bool utf8)
      : codec(telnet, utf8, [this](std::string_view b) { wire.append(b); }) {
    codec.Start();
  }
  std::string Decode(const std::string& bytes) {
    std::string keys;
    codec.Decode(bytes, keys);
    return keys;
  }
  std::string Encode(const std::string& bytes) {
    wire.clear();
    codec.Encode(bytes);
    return wire;
  }
  LineCodec codec;
  std::string wire;
};

// Every byte value, with the ones telnet and the Enter rule care about
// next to each other.
std::string AllBytes() {
  std::string s = "\r\n\r\0\r\xFF\xFF\r"s;
  for (int c = 0; c < 256; ++c) s.push_back(char(c));
  return s;
}

std::string Doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    if (c == '\xFF') out.push_back(c);
  }
  return out;
}

TEST(TransparentLineTest, BinaryTelnetCarriesEveryByteBothWays) {
  for (bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "utf8 caller" : "cp437 caller");
    Line line(true, utf8);
    line.Decode(kWillBinary + kDoBinary);
    line.codec.SetTransparent(true);
    EXPECT_EQ(line.Decode(Doubled(AllBytes())), AllBytes());
    // Split anywhere, even between the two halves of a doubled IAC.
    std::string wire = Doubled(AllBytes()), keys;
    for (char c : wire) keys += line.Decode(std::string(1, c));
    EXPECT_EQ(keys, AllBytes());
    EXPECT_EQ(line.Encode(AllBytes()), Doubled(AllBytes()));
    // Telnet commands in the middle are still taken out.
    EXPECT_EQ(line.Decode("a\xFF\xF1"s
                          "b\xFF\xFD\x03"s
                          "c"),
              "abc");
  }
}

TEST(TransparentLineTest, ANonBinaryDirectionKeepsCrNul) {
  Line line(true, false);  // the caller agrees to nothing
  line.codec.SetTransparent(true);
  EXPECT_EQ(line.Decode("\r\0x\r\n\r\0\0"s), "\rx\r\n\r\0"s);
  EXPECT_EQ(line.Encode("\r\n\r"), "\r\0\n\r\0"s);
  // A CR NUL split between two reads is one CR.
  std::string keys = line.Decode("y\r");
  keys += line.Decode("\0z"s);
  EXPECT_EQ(keys, "y\rz");
}

TEST(TransparentLineTest, PlainLinesPassEverythingAndTheEnterRuleComesBack) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet" : "plain");
    Line line(telnet, true);
    if (telnet) line.Decode(kWillBinary + kDoBinary);
    line.codec.SetTransparent(true);
    std::string bytes = "\xC3\xA9\r\n\x80\x1A"s;
    EXPECT_EQ(line.Decode(telnet ? Doubled(bytes) : bytes), bytes);
    EXPECT_EQ(line.Encode(bytes), bytes);
    line.codec.SetTransparent(false);
    // Keys again: UTF-8 decoded, and CR LF is one Enter on telnet.
    EXPECT_EQ(line.Decode("\xC3\xA9"), "\x82");
    if (telnet) {
      EXPECT_EQ(line.Decode("\r\n"), "\r");
    }
    EXPECT_EQ(line.Encode("\x82"), "\xC3\xA9");
  }
}

}  // namespace
}  // namespace vortan
