// CRC-16 against its published check value.
#include <gtest/gtest.h>

#include "text/Crc16.h"

namespace vortan {
namespace {

TEST(CrcTest, CheckValue) {
  EXPECT_EQ(Crc16("123456789"), 0x31C3);
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(CrcText("123456789"), "\x31\xC3");
}

}  // namespace
}  // namespace vortan
