// Marks that keep bytes of a text from being expanded on the way out.
//
// Text a caller typed or sent (a line, a key, an on-line message) is shown as
// it came: the output path expands caret codes, variable references and
// at-functions only in the script's own text. So a value carries, beside its bytes, the ranges of
// them that came from a caller (`TextMarks`); the argument list, the variable table, the GLOBAL
// texts and the menu items keep them, "&" joins them, and the output path turns them into a byte
// mask. A value a statement derives from marked text in any other way (LEFT, UPPER, CAPS ...) is
// marked as a whole (see `CallerFrame` in interp/Interpreter.h), so a statement that knows nothing
// of marks errs towards showing text unexpanded, never the other way.
//
// The same mask keeps what the caret pass produced (the "@" of ^P's ESC@)
// from being read by the reference and at-function passes that follow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vortan {

// A byte mask, one byte per text byte. A mask may be shorter than its text:
// the bytes past its end are free, so an empty mask costs nothing.
constexpr char kFreeByte = 0;
constexpr char kCallerByte = 1;    // from a caller: no pass treats it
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

// The caller's ranges of a value: sorted, disjoint [begin, end) pairs. Most
// values have none, so the ranges live behind a pointer that is null then:
// testing, clearing and moving an unmarked value's marks costs one word.
class TextMarks {
 public:
  TextMarks() = default;
  TextMarks(const TextMarks& other) { *this = other; }
  TextMarks(TextMarks&&) noexcept = default;
  TextMarks& operator=(const TextMarks& other) {
    if (this != &other) bounds_.reset(other.bounds_ ? new Bounds(*other.bounds_) : nullptr);
    return *this;
  }
  TextMarks& operator=(TextMarks&&) noexcept = default;

  bool empty() const { return !bounds_; }
  void clear() { bounds_.reset(); }
  static TextMarks Whole(size_t size);
  // Marks [begin, end); ranges must be added from left to right.
  void Add(size_t begin, size_t end);
  // For a concatenation: `other` marks a text of `size` bytes that now
  // starts at `offset` (ranges past its size are dropped).
  void Append(const TextMarks& other, size_t offset, size_t size);
  // The marks of text.substr(pos, len).
  TextMarks Slice(size_t pos, size_t len) const;
  bool operator==(const TextMarks& other) const {
    return empty() ? other.empty() : !other.empty() && *bounds_ == *other.bounds_;
  }
  // The byte mask of a text of `size` bytes (empty when nothing is marked).
  std::string Mask(size_t size) const;
  // The marks of the caller bytes of a mask.
  static TextMarks FromMask(const std::string& mask);

 private:
  using Bounds = std::vector<uint32_t>;
  std::unique_ptr<Bounds> bounds_;  // null when nothing is marked, never empty
};

// A text built of pieces, some of them a caller's, as the menus and the
// message delivery show them.
struct MarkedText {
  std::string text;
  TextMarks marks;
  MarkedText& Add(std::string_view piece) {
    text += piece;
    return *this;
  }
  MarkedText& Add(std::string_view piece, const TextMarks& piece_marks) {
    marks.Append(piece_marks, text.size(), piece.size());
    text += piece;
    return *this;
  }
};

}  // namespace vortan
