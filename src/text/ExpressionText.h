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

  const std::string& str() const {
    if (count_) Join();
    return text_;
  }
  operator std::string_view() const { return str(); }  // NOLINT: it reads as its text
  friend bool operator==(const ExpressionText& a, std::string_view b) {
    return std::string_view(a.str()) == b;
  }

 private:
  void Join() const;
  void DropParts() const;

  mutable std::string text_;
  mutable std::array<Value, kMaxParts> parts_;
  // The parts kept as their numbers (their values left empty), by bit.
  mutable std::array<double, kMaxParts> numbers_;
  mutable uint32_t numbered_ = 0;
  mutable size_t count_ = 0;
};

}  // namespace vortan
