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

bool IsPending(double number, int digits) {
  if (digits < 1 || digits > 15) return false;
  double magnitude = std::fabs(number);
  // Below the limit the whole part fits a 64-bit integer (NaN is never
  // below it).
  return magnitude < kWholeLimit[digits] && double(int64_t(magnitude)) == magnitude;
}

// The number text of a pending number: the sign position and the digits
// (as NumberText writes it), at the end of `buf`; returns where it starts.
char* PendingText(double number, char (&buf)[24]) {
  uint64_t whole = uint64_t(std::fabs(number));
  char* p = buf + sizeof buf;
  do {
    *--p = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  *--p = number < 0 ? '-' : ' ';
  return p;
}

}  // namespace

Value::Value(std::string text) {
  if (text.empty()) return;
  Rep* r = new Rep;
  r->text = std::move(text);
  bits_ = reinterpret_cast<uintptr_t>(r);
}

bool Value::SetInline(double number, int digits) {
  if (!IsPending(number, digits)) return false;
  Release();
  bits_ = kInline;
  number_ = number + 0.0;  // -0 reads back as 0
  return true;
}

Value Value::Number(double number, int digits) {
  Value v;
  if (v.SetInline(number, digits)) return v;
  Rep* r = new Rep;
  v.bits_ = reinterpret_cast<uintptr_t>(r);
  v.FillNumber(number, digits);
  return v;
}

void Value::SetNumber(double number, int digits) {
  if (!HasRep() || rep()->refs != 1) {
    *this = Number(number, digits);
    if (bits_ == kInline) GiveRep();
    return;
  }
  rep()->has_number = false;
  rep()->facts = 0;
  rep()->text.clear();
  FillNumber(number, digits);
}

void Value::Store(Value&& other) {
  if (other.bits_ == kInline && HasRep() && rep()->refs == 1) {
    Rep& r = *rep();
    r.has_text = false;
    r.has_number = true;
    r.facts = 0;
    r.number = other.number_;
    r.text.clear();
    other.bits_ = 0;
    return;
  }
  *this = std::move(other);
  if (bits_ == kInline) GiveRep();
}

void Value::FillNumber(double number, int digits) {
  Rep& r = *rep();
  if (IsPending(number, digits)) {
    // The text waits until it is read; -0 reads back as 0.
    r.has_text = false;
    r.has_number = true;
    r.number = number + 0.0;
    return;
  }
  r.has_text = true;
  r.text = NumberText(number, digits);
}

void Value::GiveRep() const {
  Rep* r = new Rep;
  r->has_text = false;
  r->has_number = true;
  r->number = number_;
  bits_ = reinterpret_cast<uintptr_t>(r);
}

void Value::MakeText() const {
  char buf[24];
  char* p = PendingText(rep()->number, buf);
  rep()->text.assign(p, size_t(buf + sizeof buf - p));
  rep()->has_text = true;
  rep()->facts = 0;
}

void Value::AppendText(std::string& out) const {
  if (IsPendingNumber()) {
    char buf[24];
    char* p = PendingText(number(), buf);
    out.append(p, size_t(buf + sizeof buf - p));
    return;
  }
  out += text();
}

void Value::ReadNumber() const {
  rep()->number = NumericValue(rep()->text);
  rep()->has_number = true;
}

const std::string& Value::Empty() {
  static const std::string empty;
  return empty;
}

std::string Value::TakeText() {
  if (!bits_) return {};
  if (bits_ == kInline) {
    char buf[24];
    char* p = PendingText(number_, buf);
    bits_ = 0;
    return std::string(p, size_t(buf + sizeof buf - p));
  }
  if (!rep()->has_text) MakeText();
  std::string out;
  if (rep()->refs == 1) {
    out = std::move(rep()->text);
    delete rep();
  } else {
    out = rep()->text;
    --rep()->refs;
  }
  bits_ = 0;
  return out;
}

}  // namespace vortan
