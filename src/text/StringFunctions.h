// The string functions the string statements and the at-functions both
// give (LEFT, RIGHT, FIX, CHR, LTRIM, RTRIM), and the one blank trimming
// the readers of texts use. A count below zero and a character code
// outside 0..255 are error 5, at the caller's site.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Trim.h"

namespace vortan {

// LEFT: the first `n` characters, or all of a shorter text.
inline void CutToLeft(std::string& text, int n, int site) {
  if (n < 0) RaiseError(5, site);
  if (size_t(n) < text.size()) text.resize(size_t(n));
}

// RIGHT: the last `n` characters, or all of a shorter text.
inline void CutToRight(std::string& text, int n, int site) {
  if (n < 0) RaiseError(5, site);
  if (size_t(n) < text.size()) text.erase(0, text.size() - size_t(n));
}

// FIX: cut or padded with blanks to `width`; at most 255 blanks are added.
inline void FixWidth(std::string& text, int width, int site) {
  if (width < 0) RaiseError(5, site);
  text.resize(std::min(size_t(width), text.size() + 255), ' ');
}

// CHR: the character of a code.
inline std::string CharacterText(int code, int site) {
  if (code < 0 || code > 255) RaiseError(5, site);
  return std::string(1, char(code));
}

}  // namespace vortan
