// Shared values with their number.
#include "text/Value.h"

#include <cmath>

#include "text/Number.h"

namespace vortan {

namespace {

// Below these a whole number's text is its digits alone, and reading that
// text gives the number back exactly.
constexpr double kWholeLimit[16] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

Value::Value(std::string text) {
  if (text.empty()) return;
  rep_ = new Rep;
  rep_->text = std::move(text);
}

Value Value::Number(double number, int digits) {
  Value v;
  v.rep_ = new Rep;
  v.FillNumber(number, digits);
  return v;
}

void Value::SetNumber(double number, int digits) {
  if (!rep_ || rep_->refs != 1) {
    *this = Number(number, digits);
    return;
  }
  rep_->has_number = false;
  rep_->facts = 0;
  rep_->text.clear();
  FillNumber(number, digits);
}

void Value::FillNumber(double number, int digits) {
  Rep& r = *rep_;
  double magnitude = std::fabs(number);
  if (digits >= 1 && digits <= 15 && magnitude < kWholeLimit[digits] &&
      magnitude == std::floor(magnitude)) {
    // The text waits until it is read; -0 reads back as 0.
    r.has_text = false;
    r.has_number = true;
    r.digits = int8_t(digits);
    r.number = number + 0.0;
    return;
  }
  r.has_text = true;
  r.text = NumberText(number, digits);
}

void Value::MakeText() const {
  // A pending number is whole and within its digits: its number text is
  // the sign position and the digits (as NumberText writes it).
  double number = rep_->number;
  uint64_t whole = uint64_t(std::fabs(number));
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  *--p = number < 0 ? '-' : ' ';
  rep_->text.assign(p, size_t(end - p));
  rep_->has_text = true;
  rep_->facts = 0;
}

void Value::ReadNumber() const {
  rep_->number = NumericValue(rep_->text);
  rep_->has_number = true;
}

const std::string& Value::Empty() {
  static const std::string empty;
  return empty;
}

std::string Value::TakeText() {
  if (!rep_) return {};
  if (!rep_->has_text) MakeText();
  std::string out;
  if (rep_->refs == 1) {
    out = std::move(rep_->text);
    delete rep_;
  } else {
    out = rep_->text;
    --rep_->refs;
  }
  rep_ = nullptr;
  return out;
}

}  // namespace vortan
