// The last expression's text, joined when read.
#include "text/ExpressionText.h"

namespace vortan {

void ExpressionText::Parts::ClearFrom(size_t from) {
  for (size_t k = from; k < filled; ++k) values[k].clear();
  if (filled > from) filled = from;
}

void ExpressionText::SetParts(Value* parts, size_t count) {
  if (count > kMaxParts) count = kMaxParts;
  Parts& to = current();
  to.Clear();
  for (size_t k = 0; k < count; ++k) {
    if (parts[k].IsPendingNumber()) {
      to.numbers[k] = parts[k].number();
      to.numbered |= uint32_t(1) << k;
    } else {
      to.values[k] = std::move(parts[k]);
    }
  }
  to.count = count;
  to.filled = count;
  text_.clear();
}

void ExpressionText::Join() const {
  Parts& parts = current();
  text_.clear();
  for (size_t k = 0; k < parts.count; ++k) {
    if (parts.numbered >> k & 1) {
      // Whole and below the limit: written as the value wrote it.
      Value::Number(parts.numbers[k], 15).AppendText(text_);
    } else {
      parts.values[k].AppendText(text_);
    }
  }
  DropParts();
}

}  // namespace vortan
