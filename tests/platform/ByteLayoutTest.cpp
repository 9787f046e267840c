// The on-disk field helpers: byte order, the sign of each width at its
// edges, fields that run past a short record, and blank-padded text.
#include <gtest/gtest.h>

#include <string>

#include "platform/ByteLayout.h"

namespace vortan {
namespace {

// Tables pair raw bytes, low byte first, with the unsigned and signed values they stand for. Each
// row goes through the getters and back through the putters, so reading and writing are held to
// one layout. Later tests place fields inside longer or shorter records to pin down what happens
// at their borders. Bytes builds the strings from numbers, so zero bytes count like the rest.
std::string Bytes(std::initializer_list<unsigned> list) {
  std::string out;
  for (unsigned b : list) out += char(b);
  return out;
}

// One bit pattern seen both ways: bytes 00 80 are 0x8000 unsigned and -32768 signed.
struct Field16 {
  std::string bytes;
  uint16_t as_unsigned;
  int16_t as_signed;
};

TEST(ByteLayoutTest, SixteenBitFieldsReadAndWriteAtTheSignEdges) {
  const Field16 cases[] = {
      {Bytes({0x00, 0x00}), 0, 0},           {Bytes({0x01, 0x00}), 1, 1},
      {Bytes({0x34, 0x12}), 0x1234, 0x1234}, {Bytes({0xff, 0x7f}), 0x7fff, 32767},
      {Bytes({0x00, 0x80}), 0x8000, -32768}, {Bytes({0xff, 0x00}), 0x00ff, 255},
      {Bytes({0xff, 0xff}), 0xffff, -1},
  };
  for (const Field16& c : cases) {
    SCOPED_TRACE(c.as_unsigned);
    EXPECT_EQ(GetUint16(c.bytes.data()), c.as_unsigned);
    EXPECT_EQ(GetInt16(c.bytes.data()), c.as_signed);
    EXPECT_EQ(GetUint16(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.as_unsigned);
    EXPECT_EQ(GetInt16(c.bytes, 0), c.as_signed);
    // No row contains '?', so a byte the writer leaves alone shows up in the comparison.
    std::string out(2, '?');
    PutUint16(out.data(), c.as_unsigned);
    EXPECT_EQ(out, c.bytes);
    out.assign(2, '?');
    PutInt16(out.data(), c.as_signed);
    EXPECT_EQ(out, c.bytes);
  }
}

struct Field32 {
  std::string bytes;
  uint32_t as_unsigned;
  int32_t as_signed;
};

TEST(ByteLayoutTest, ThirtyTwoBitFieldsReadAndWriteAtTheSignEdges) {
  // The middle rows catch a sign taken from the low half: ff ff 00 00 must read as 65535, not -1.
  const Field32 cases[] = {
      {Bytes({0x00, 0x00, 0x00, 0x00}), 0, 0},
      {Bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678u, 0x12345678},
      {Bytes({0xff, 0x7f, 0x00, 0x00}), 0x7fffu, 32767},
      {Bytes({0x00, 0x80, 0x00, 0x00}), 0x8000u, 32768},
      {Bytes({0xff, 0xff, 0x00, 0x00}), 0xffffu, 65535},
      {Bytes({0xff, 0xff, 0xff, 0x7f}), 0x7fffffffu, 2147483647},
      {Bytes({0x00, 0x00, 0x00, 0x80}), 0x80000000u, INT32_MIN},
      {Bytes({0xff, 0xff, 0xff, 0xff}), 0xffffffffu, -1},
  };
  for (const Field32& c : cases) {
    SCOPED_TRACE(c.as_unsigned);
    EXPECT_EQ(GetUint32(c.bytes.data()), c.as_unsigned);
    EXPECT_EQ(GetInt32(c.bytes.data()), c.as_signed);
    EXPECT_EQ(GetInt32(reinterpret_cast<const uint8_t*>(c.bytes.data())), c.as_signed);
    EXPECT_EQ(GetUint32(c.bytes, 0), c.as_unsigned);
    EXPECT_EQ(GetInt32(c.bytes, 0), c.as_signed);
    std::string out(4, '?');
    PutUint32(out.data(), c.as_unsigned);
    EXPECT_EQ(out, c.bytes);
    out.assign(4, '?');
    PutInt32(out.data(), c.as_signed);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(ByteLayoutTest, FieldsWriteOnlyTheirOwnBytes) {
  std::string record(8, '.');
  // -2 is fe ff ff ff, which fills offsets 2 to 5 and leaves two dots on either side.
  PutInt32(record.data() + 2, -2);
  EXPECT_EQ(record, ".." + Bytes({0xfe, 0xff, 0xff, 0xff}) + "..");
  // This field overlaps the last one: it takes offsets 1 and 2, replacing a dot and the fe, and
  // the three ff bytes after it must survive.
  PutInt16(record.data() + 1, -32768);
  EXPECT_EQ(record, "." + Bytes({0x00, 0x80, 0xff, 0xff, 0xff}) + "..");
}

TEST(ByteLayoutTest, MissingBytesOfAShortRecordReadAsZero) {
  const std::string two = Bytes({0xff, 0xff});
  // The two absent high bytes count as zero, so the result is 65535 rather than -1.
  EXPECT_EQ(GetInt32(two, 0), 0xffff);
  EXPECT_EQ(GetUint32(two, 1), 0xffu);
  EXPECT_EQ(GetInt16(two, 1), 0xff);
  EXPECT_EQ(GetUint16(two, 2), 0);
  // An offset beyond the end of an empty record is allowed too.
  EXPECT_EQ(GetInt32(std::string(), 7), 0);
}

TEST(ByteLayoutTest, FixedTextIsCutOrBlankPadded) {
  struct Case {
    std::string text;
    size_t width;
    std::string field;
  };
  const Case cases[] = {
      {"", 3, "   "}, {"AB", 4, "AB  "}, {"ABCD", 4, "ABCD"}, {"ABCDEF", 4, "ABCD"}, {"AB", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(FixedText(c.text, c.width), c.field);
    // The brackets stand guard: a terminator or one blank too many would overwrite the closing
    // one, even at width 0.
    std::string record = "<" + std::string(c.width, '?') + ">";
    PutFixedText(record.data() + 1, c.text, c.width);
    EXPECT_EQ(record, "<" + c.field + ">");
  }
}

TEST(ByteLayoutTest, FixedTextReadsBlanksPastTheEndOfTheRecord) {
  const std::string record = "NAME  VALUE";
  EXPECT_EQ(GetFixedText(record, 0, 4), "NAME");
  // Only five characters remain from offset 6, so three blanks make up the width of eight.
  EXPECT_EQ(GetFixedText(record, 6, 8), "VALUE   ");
  EXPECT_EQ(GetFixedText(record, 11, 2), "  ");
  EXPECT_EQ(GetFixedText(record, 40, 3), "   ");
}

}  // namespace
}  // namespace vortan
