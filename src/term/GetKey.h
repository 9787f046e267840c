// One key for the screen forms: from the caller or the local keyboard,
// with the caller's ANSI cursor keys (ESC [ A, B, C, D) turned into the
// PC's cursor keys.
#pragma once

#include <string>

namespace vortan {

struct Host;

// Waits for one key. Extended keys are two characters, NUL and the scan
// code; a caller's ESC followed within a quarter second by more bytes is
// one key, a cursor key when those bytes hold A, B, C or D.
std::string GetKey(Host& host);

// Scan codes of the keys the forms know.
namespace scan {
constexpr char kShiftTab = 15;
constexpr char kF10 = 68;
constexpr char kHome = 71;
constexpr char kUp = 72;
constexpr char kPageUp = 73;
constexpr char kLeft = 75;
constexpr char kRight = 77;
constexpr char kEnd = 79;
constexpr char kDown = 80;
constexpr char kPageDown = 81;
constexpr char kInsert = 82;
constexpr char kDelete = 83;
constexpr char kCtrlLeft = 115;
constexpr char kCtrlRight = 116;
constexpr char kCtrlEnd = 117;
constexpr char kCtrlHome = 119;
}  // namespace scan

inline std::string ExtendedKey(char scan_code) {
  return std::string(1, '\0') + scan_code;
}

}  // namespace vortan
