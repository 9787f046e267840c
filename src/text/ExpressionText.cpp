// The last expression's text, joined when read.
#include "text/ExpressionText.h"

namespace vortan {

void ExpressionText::SetParts(Value* parts, size_t count) {
  if (count > kMaxParts) count = kMaxParts;
  uint32_t numbered = 0;
  for (size_t k = 0; k < count; ++k) {
    // A computed number is kept as its number, so the variable it came
    // from is not held shared (its next step stays in place).
    if (parts[k].IsPendingNumber()) {
      numbers_[k] = parts[k].number();
      numbered |= uint32_t(1) << k;
      parts_[k].clear();
    } else {
      parts_[k] = std::move(parts[k]);
    }
  }
  for (size_t k = count; k < count_; ++k) parts_[k].clear();
  count_ = count;
  numbered_ = numbered;
  text_.clear();
}

void ExpressionText::Join() const {
  text_.clear();
  for (size_t k = 0; k < count_; ++k) {
    if (numbered_ >> k & 1) {
      // Whole and below the limit: written as the value wrote it.
      Value::Number(numbers_[k], 15).AppendText(text_);
    } else {
      parts_[k].AppendText(text_);
    }
  }
  DropParts();
}

void ExpressionText::DropParts() const {
  for (size_t k = 0; k < count_; ++k) parts_[k].clear();
  count_ = 0;
  numbered_ = 0;
}

}  // namespace vortan
