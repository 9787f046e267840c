// The screen-field table: one `ScreenField` per input area of the screen
// form that FIELD fills and INPUT FIELDS and the record screens show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vortan {

// A 30-byte record on disk: name 20, type 1, width 1, then row, column,
// foreground and background as 16-bit values.
struct ScreenField {
  static constexpr size_t kNameWidth = 20;
  std::string name = std::string(kNameWidth, ' ');  // variable shown and edited
  char type = ' ';                                  // "N" numeric, anything else text
  uint8_t width = 0;                                // input area width; 0 ends the form
  int16_t row = 0;                                  // of the label
  int16_t column = 0;
  int16_t foreground = 0;  // of the input area
  int16_t background = 0;
};

struct ScreenFieldTable {
  static constexpr int kMax = 256;  // entries 0..256; the form starts at 1
  std::array<ScreenField, kMax + 1> entries;

  void Clear() { entries.fill(ScreenField{}); }
};

}  // namespace vortan
