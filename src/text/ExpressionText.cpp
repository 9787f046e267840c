// The last expression's text, joined when read.
#include "text/ExpressionText.h"

namespace vortan {

void ExpressionText::SetParts(Value* parts, size_t count) {
  if (count > kMaxParts) count = kMaxParts;
  for (size_t k = 0; k < count; ++k) {
    // A computed number is kept as its number, so the variable it came
    // from is not held shared (its next step stays in place).
    if (parts[k].IsPendingNumber()) {
      parts_[k] = Value::Number(parts[k].number(), 15);
    } else {
      parts_[k] = std::move(parts[k]);
    }
  }
  for (size_t k = count; k < count_; ++k) parts_[k].clear();
  count_ = count;
  text_.clear();
}

void ExpressionText::Join() const {
  text_.clear();
  for (size_t k = 0; k < count_; ++k) parts_[k].AppendText(text_);
  DropParts();
}

void ExpressionText::DropParts() const {
  for (size_t k = 0; k < count_; ++k) parts_[k].clear();
  count_ = 0;
}

}  // namespace vortan
