// Trimming the ends of a text: the one blank trimming every room uses, down
// here so that the platform's own readers of texts can use it too.
#pragma once

#include <string_view>

namespace vortan {

// `text` without the characters of `set` at either end.
inline std::string_view TrimCharacters(std::string_view text, std::string_view set) {
  size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

// Blanks only: a tab or a NUL is text.
inline std::string_view TrimLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}
inline std::string_view TrimTrailingBlanks(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}
inline std::string_view TrimBlanks(std::string_view text) {
  return TrimCharacters(text, " ");
}

}  // namespace vortan
