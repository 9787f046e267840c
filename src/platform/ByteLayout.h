// The fields every on-disk format is built from: little-endian numbers of
// 16 and 32 bits, each read with the signedness its format gives it, and
// fixed-width text padded with blanks. Readers name width and sign at the
// call, so a field read as signed in one format cannot drift elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vortan {

// The 16-bit field at p, as 0..65535.
inline uint16_t GetUint16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
// The 16-bit field at p, as -32768..32767.
inline int16_t GetInt16(const uint8_t* p) {
  return int16_t(GetUint16(p));
}
// The 32-bit field at p, as 0..4294967295.
inline uint32_t GetUint32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The 32-bit field at p, as -2147483648..2147483647.
inline int32_t GetInt32(const uint8_t* p) {
  return int32_t(GetUint32(p));
}

// Writes v as the 16-bit field at p.
inline void PutUint16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Writes v as the 16-bit field at p, two's complement.
inline void PutInt16(uint8_t* p, int16_t v) {
  PutUint16(p, uint16_t(v));
}
// Writes v as the 32-bit field at p.
inline void PutUint32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Writes v as the 32-bit field at p, two's complement.
inline void PutInt32(uint8_t* p, int32_t v) {
  PutUint32(p, uint32_t(v));
}

// The same for fields inside a byte string (records held as std::string).
inline uint16_t GetUint16(const char* p) {
  return GetUint16(reinterpret_cast<const uint8_t*>(p));
}
inline int16_t GetInt16(const char* p) {
  return GetInt16(reinterpret_cast<const uint8_t*>(p));
}
inline uint32_t GetUint32(const char* p) {
  return GetUint32(reinterpret_cast<const uint8_t*>(p));
}
inline int32_t GetInt32(const char* p) {
  return GetInt32(reinterpret_cast<const uint8_t*>(p));
}
inline void PutUint16(char* p, uint16_t v) {
  PutUint16(reinterpret_cast<uint8_t*>(p), v);
}
inline void PutInt16(char* p, int16_t v) {
  PutInt16(reinterpret_cast<uint8_t*>(p), v);
}
inline void PutUint32(char* p, uint32_t v) {
  PutUint32(reinterpret_cast<uint8_t*>(p), v);
}
inline void PutInt32(char* p, int32_t v) {
  PutInt32(reinterpret_cast<uint8_t*>(p), v);
}

// For a field that may run past the end of `bytes` (a short record, a
// damaged value): the bytes that are missing read as 0.
inline uint8_t ByteOrZero(std::string_view bytes, size_t at) {
  return at < bytes.size() ? uint8_t(bytes[at]) : uint8_t(0);
}
// The 16-bit field at `at` of `bytes`, unsigned; missing bytes are 0.
inline uint16_t GetUint16(std::string_view bytes, size_t at) {
  const uint8_t p[2] = {ByteOrZero(bytes, at), ByteOrZero(bytes, at + 1)};
  return GetUint16(p);
}
// The 16-bit field at `at` of `bytes`, signed; missing bytes are 0.
inline int16_t GetInt16(std::string_view bytes, size_t at) {
  return int16_t(GetUint16(bytes, at));
}
// The 32-bit field at `at` of `bytes`, unsigned; missing bytes are 0.
inline uint32_t GetUint32(std::string_view bytes, size_t at) {
  const uint8_t p[4] = {ByteOrZero(bytes, at), ByteOrZero(bytes, at + 1), ByteOrZero(bytes, at + 2),
                        ByteOrZero(bytes, at + 3)};
  return GetUint32(p);
}
// The 32-bit field at `at` of `bytes`, signed; missing bytes are 0.
inline int32_t GetInt32(std::string_view bytes, size_t at) {
  return int32_t(GetUint32(bytes, at));
}

// `text` as a field of `width` bytes: cut to the width, or padded with blanks.
inline std::string FixedText(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}
// The `width` bytes at `at` of `bytes`; those past the end read as blanks.
inline std::string GetFixedText(std::string_view bytes, size_t at, size_t width) {
  return FixedText(at < bytes.size() ? bytes.substr(at, width) : std::string_view(), width);
}
// Writes `text` as the field of `width` bytes at p, cut or blank-padded.
inline void PutFixedText(char* p, std::string_view text, size_t width) {
  size_t n = text.size() < width ? text.size() : width;
  text.copy(p, n);
  for (size_t i = n; i < width; ++i) p[i] = ' ';
}

}  // namespace vortan
