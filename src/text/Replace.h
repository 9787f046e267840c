// Plain text replacement, as the tokenizer, the program compiler and the
// reference expansion use it: every occurrence, left to right, no rescan.
#pragma once

#include <string>

namespace vortan {

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  while (pos != std::string::npos) {
    out.append(text, done, pos - done);
    out += to;
    done = pos + from.size();
    pos = text.find(from, done);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
}

}  // namespace vortan
