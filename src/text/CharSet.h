// A set of byte values built at compile time, for the character classes
// the interpreter tests on every word: one table lookup per character.
#pragma once

#include <array>
#include <string_view>

namespace vortan {

class CharSet {
 public:
  constexpr explicit CharSet(std::string_view chars) {
    for (char c : chars) in_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool Has(char c) const { return in_[static_cast<unsigned char>(c)]; }
  // True when every character of `text` is in the set (so for the empty text).
  constexpr bool HoldsAll(std::string_view text) const {
    for (char c : text)
      if (!Has(c)) return false;
    return true;
  }

 private:
  std::array<bool, 256> in_{};
};

}  // namespace vortan
