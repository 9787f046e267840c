// The text of the last expression, for the CRC statement: set as a text by
// the at-functions, or by CALC as the parts it evaluated, joined only when
// someone reads it (nearly every CALC is never checksummed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/Value.h"

namespace vortan {

class ExpressionText {
 public:
  // The parts a CALC keeps unjoined; a longer expression is kept as text.
  static constexpr size_t kMaxParts = 15;

  // The parts of one expression. A computed number is kept as its number
  // (its value left empty), so the variable it came from is not held
  // shared (its next step stays in place).
  struct Parts {
    std::array<Value, kMaxParts> values;
    std::array<double, kMaxParts> numbers;
    uint32_t numbered = 0;  // by bit: the parts kept as numbers
    size_t count = 0;
    size_t filled = 0;  // values that may be other than empty

    void Clear() {
      ClearFrom(0);
      numbered = 0;
      count = 0;
    }
    // Lets values[k, filled) go.
    void ClearFrom(size_t k);
  };

  ExpressionText& operator=(std::string text) {
    text_ = std::move(text);
    DropParts();
    return *this;
  }
  void clear() {
    text_.clear();
    DropParts();
  }
  // Keeps the texts of parts[0, count), taking them, as the text.
  void SetParts(Value* parts, size_t count);

  // A CALC gathers its parts straight into a spare set and makes it the
  // text with UseSpare. The spare may still hold values of an earlier
  // expression (the gathering replaces them). While one CALC gathers
  // there, another (run by an argument it fetches) gets none and calls
  // SetParts.
  Parts* TakeSpare() {
    if (spare_busy_) return nullptr;
    spare_busy_ = true;
    return &sets_[current_ ^ 1];
  }
  // The spare without taking it, for a gathering that runs no statement
  // (none can gather there meanwhile); given back with UseSpare or
  // DropSpare as a taken one.
  Parts& Spare() { return sets_[current_ ^ 1]; }
  // True while a CALC gathers into the spare.
  bool SpareTaken() const { return spare_busy_; }
  // The spare's first `count` parts become the text.
  void UseSpare(size_t count) {
    current_ ^= 1;
    Parts& parts = current();
    // Values past the expression's own, of an earlier one, are let go.
    if (parts.filled > count) parts.ClearFrom(count);
    parts.count = count;
    parts.filled = count;
    spare_busy_ = false;
    text_.clear();
  }
  // The spare is given back unused.
  void DropSpare() {
    sets_[current_ ^ 1].filled = kMaxParts;  // whatever was gathered
    spare_busy_ = false;
  }

  const std::string& str() const {
    if (current().count) Join();
    return text_;
  }
  operator std::string_view() const { return str(); }  // NOLINT: it reads as its text
  friend bool operator==(const ExpressionText& a, std::string_view b) {
    return std::string_view(a.str()) == b;
  }

 private:
  Parts& current() const { return sets_[current_]; }
  void Join() const;
  void DropParts() const { current().Clear(); }

  mutable std::string text_;
  // The text's parts, and the spare set a CALC gathers into.
  mutable std::array<Parts, 2> sets_;
  size_t current_ = 0;
  bool spare_busy_ = false;
};

}  // namespace vortan
