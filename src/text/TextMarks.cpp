// Caller marks of values and the byte masks of a text being expanded.
#include "text/TextMarks.h"

#include <algorithm>
#include <cstdint>

namespace vortan {

// Keeps two forms of the same marks in step: byte masks, which are edited along with a text, and
// the compact range lists of TextMarks. Add is the one place where ranges enter a list, and Whole,
// Append, Slice and FromMask go through it, so its ordering and merging hold for them too. Mask
// and FromMask convert between the forms, but only caller bytes survive the way back to ranges.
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
  // Bytes past the end are free already, so the mask need not grow.
  if (kind == kFreeByte && begin >= mask.size()) return;
  if (mask.size() < end) mask.resize(end, kFreeByte);
  std::fill(mask.begin() + long(begin), mask.begin() + long(end), kind);
}

void ReplaceMaskBytes(std::string& mask, size_t pos, size_t len, size_t n, char kind) {
  if (pos >= mask.size()) {
    if (kind != kFreeByte) MarkBytes(mask, pos, pos + n, kind);
    return;
  }
  // The replaced bytes may run past a short mask: with 4 mask bytes, pos 3 and len 5, only one is
  // removed before the n new ones go in.
  len = std::min(len, mask.size() - pos);
  mask.replace(pos, len, n, kind);
}

TextMarks TextMarks::Whole(size_t size) {
  TextMarks m;
  m.Add(0, size);
  return m;
}

void TextMarks::Add(size_t begin, size_t end) {
  // Returning before the allocation keeps the rule that a non-null list holds at least one pair.
  if (begin >= end) return;
  if (!bounds_) bounds_ = std::make_unique<Bounds>();
  Bounds& b = *bounds_;
  // Touching ranges merge as well: [0,3) then [3,5) becomes [0,5). Equal marks thus have equal
  // lists, which operator== relies on. The start is never lowered, hence the left-to-right order.
  if (!b.empty() && b.back() >= begin) {
    if (end > b.back()) b.back() = uint32_t(end);  // joins the last range
    return;
  }
  b.push_back(uint32_t(begin));
  b.push_back(uint32_t(end));
}

void TextMarks::Append(const TextMarks& other, size_t offset, size_t size) {
  if (!other.bounds_) return;
  const Bounds& o = *other.bounds_;
  for (size_t k = 0; k + 1 < o.size(); k += 2) {
    size_t b = o[k], e = std::min<size_t>(o[k + 1], size);
    // Ranges are sorted, so all later ones lie past the size too.
    if (b >= e) break;
    Add(offset + b, offset + e);
  }
}

TextMarks TextMarks::Slice(size_t pos, size_t len) const {
  TextMarks m;
  if (!bounds_) return m;
  const Bounds& o = *bounds_;
  // Saturates, since a length such as npos would wrap the sum around.
  size_t end = len > SIZE_MAX - pos ? SIZE_MAX : pos + len;
  for (size_t k = 0; k + 1 < o.size(); k += 2) {
    size_t b = std::max<size_t>(o[k], pos), e = std::min<size_t>(o[k + 1], end);
    // Slice(4, 3) of [2,6) keeps [4,6), rebased to [0,2).
    if (b < e) m.Add(b - pos, e - pos);
  }
  return m;
}

std::string TextMarks::Mask(size_t size) const {
  std::string mask;
  if (!bounds_) return mask;
  const Bounds& o = *bounds_;
  for (size_t k = 0; k + 1 < o.size(); k += 2) {
    size_t b = o[k], e = std::min<size_t>(o[k + 1], size);
    if (b >= e) break;
    // The mask grows only to the last marked byte: [2,4) in a text of 10 gives 4 bytes.
    MarkBytes(mask, b, e, kCallerByte);
  }
  return mask;
}

TextMarks TextMarks::FromMask(const std::string& mask) {
  TextMarks m;
  for (size_t i = 0; i < mask.size();) {
    // Bytes made by the caret pass are skipped like free ones.
    if (mask[i] != kCallerByte) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < mask.size() && mask[j] == kCallerByte) ++j;
    m.Add(i, j);
    i = j;
  }
  return m;
}

}  // namespace vortan
