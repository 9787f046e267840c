// Byte masks that keep bytes of a text from being expanded on the way out:
// what the caret pass produced (the "@" of ^P's ESC@) is not read again by
// the reference and at-function passes that follow it.
#pragma once

#include <string>

namespace vortan {

// A byte mask, one byte per text byte. A mask may be shorter than its text:
// the bytes past its end are free, so an empty mask costs nothing.
constexpr char kFreeByte = 0;
constexpr char kCallerByte = 1;    // kept from every pass
constexpr char kProducedByte = 2;  // made by the caret pass: later passes leave it

inline char MaskAt(const std::string& mask, size_t i) {
  return i < mask.size() ? mask[i] : kFreeByte;
}
// True when a byte of [begin, end) is not free.
bool AnyMarked(const std::string& mask, size_t begin, size_t end);
// True when a byte of [begin, end) is marked `kind`.
bool AnyMarkedAs(const std::string& mask, size_t begin, size_t end, char kind);
// Sets bytes [begin, end) to `kind`, growing the mask as needed.
void MarkBytes(std::string& mask, size_t begin, size_t end, char kind);
// Follows text.replace(pos, len, n bytes): the n new bytes get `kind`.
void ReplaceMaskBytes(std::string& mask, size_t pos, size_t len, size_t n, char kind);

}  // namespace vortan
