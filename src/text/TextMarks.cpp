// Byte masks over a text being expanded.
#include "text/TextMarks.h"

#include <algorithm>

namespace vortan {

bool AnyMarked(const std::string& mask, size_t begin, size_t end) {
  end = std::min(end, mask.size());
  for (size_t i = begin; i < end; ++i)
    if (mask[i] != kFreeByte) return true;
  return false;
}

bool AnyMarkedAs(const std::string& mask, size_t begin, size_t end, char kind) {
  end = std::min(end, mask.size());
  for (size_t i = begin; i < end; ++i)
    if (mask[i] == kind) return true;
  return false;
}

void MarkBytes(std::string& mask, size_t begin, size_t end, char kind) {
  if (begin >= end) return;
  if (kind == kFreeByte && begin >= mask.size()) return;
  if (mask.size() < end) mask.resize(end, kFreeByte);
  std::fill(mask.begin() + long(begin), mask.begin() + long(end), kind);
}

void ReplaceMaskBytes(std::string& mask, size_t pos, size_t len, size_t n, char kind) {
  if (pos >= mask.size()) {
    if (kind != kFreeByte) MarkBytes(mask, pos, pos + n, kind);
    return;
  }
  len = std::min(len, mask.size() - pos);
  mask.replace(pos, len, n, kind);
}

}  // namespace vortan
