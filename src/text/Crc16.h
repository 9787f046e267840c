// CRC-16 as the CRC statement and @CRC give it, and as a block-checked
// file transfer would check its blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortan {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no
// final XOR. The check value of "123456789" is 0x31C3.
uint16_t Crc16(std::string_view text);
// The CRC as two characters, high byte first.
std::string CrcText(std::string_view text);

}  // namespace vortan
