// Code page 437: the host's upper- and lower-casing rule and the
// translation to UTF-8 used at the edge (a UTF-8 terminal, a utf8 port).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortan {

// a..z and the seven accented letters the host knows (ä ö ü é ñ å ç).
unsigned char UpperChar(unsigned char c);
unsigned char LowerChar(unsigned char c);
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);

// Appends the UTF-8 form of one CP437 byte. Control bytes (below 32, and
// 127) are kept as themselves so terminal control sequences pass through.
void AppendUtf8(std::string& out, unsigned char c);
std::string Cp437ToUtf8(std::string_view text);
// Appends the UTF-8 form of a Unicode code point of the basic plane.
void AppendCodePoint(std::string& out, uint32_t code_point);

}  // namespace vortan
