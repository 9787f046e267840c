// CRC-16, bit by bit: the texts it checks are a statement's argument, short
// enough that a table would buy nothing.
#include "text/Crc16.h"

namespace vortan {

uint16_t Crc16(std::string_view text) {
  uint16_t crc = 0;
  for (unsigned char c : text) {
    crc = uint16_t(crc ^ (uint16_t(c) << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

std::string CrcText(std::string_view text) {
  uint16_t crc = Crc16(text);
  return std::string{char(crc >> 8), char(crc & 0xFF)};
}

}  // namespace vortan
