// The numeric picture formatter. A field is read from the picture the way
// BASIC's PRINT USING reads it: an optional leading "+", then "**", "**$"
// or "$$", digit positions "#" with "," among them, an optional "." with
// more "#", an optional "^^^^" (or "^^^^^"), and an optional trailing "+"
// or "-". Rounding is half away from zero on the exact binary value.
#include "text/Using.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Error.h"

namespace vortan {

namespace {

constexpr int kMaxDigits = 24;  // BASIC's limit on the digit positions of a field

struct Field {
  bool plus_lead = false;
  bool plus_trail = false;
  bool minus_trail = false;
  bool asterisk = false;
  bool dollar = false;
  bool comma = false;
  bool point = false;
  int left = 0;      // positions before the point: #, the comma, ** and $$
  int right = 0;     // digits after the point
  int exponent = 0;  // 0, or the number of carets (4 or 5)
};

bool At(std::string_view s, size_t i, std::string_view what) {
  return i + what.size() <= s.size() && s.compare(i, what.size(), what) == 0;
}

bool FieldStarts(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  if (s[i] == '#') return true;
  if (At(s, i, ".#") || At(s, i, "$$") || At(s, i, "**")) return true;
  if (s[i] == '+')
    return At(s, i + 1, "#") || At(s, i + 1, ".#") || At(s, i + 1, "$$") || At(s, i + 1, "**");
  return false;
}

Field ParseField(std::string_view s, size_t& i) {
  Field f;
  if (s[i] == '+') {
    f.plus_lead = true;
    ++i;
  }
  if (At(s, i, "**")) {
    f.asterisk = true;
    f.left += 2;
    i += 2;
    if (At(s, i, "$")) {
      f.dollar = true;
      f.left += 1;
      ++i;
    }
  } else if (At(s, i, "$$")) {
    f.dollar = true;
    f.left += 2;
    i += 2;
  }
  while (i < s.size() && (s[i] == '#' || s[i] == ',')) {
    if (s[i] == ',') f.comma = true;
    ++f.left;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    f.point = true;
    ++i;
    while (i < s.size() && s[i] == '#') {
      ++f.right;
      ++i;
    }
  }
  if (At(s, i, "^^^^^")) {
    f.exponent = 5;
    i += 5;
  } else if (At(s, i, "^^^^")) {
    f.exponent = 4;
    i += 4;
  }
  if (!f.plus_lead && i < s.size()) {
    if (s[i] == '+') {
      f.plus_trail = true;
      ++i;
    } else if (s[i] == '-') {
      f.minus_trail = true;
      ++i;
    }
  }
  if (f.left + f.right > kMaxDigits) RaiseError(5, 4301);
  return f;
}

// Adds one to the last digit of a digit string, carrying; returns true when
// the carry ran off the front (the string then starts with a new "1").
bool Increment(std::string& digits) {
  for (size_t k = digits.size(); k-- > 0;) {
    if (digits[k] == '9') {
      digits[k] = '0';
    } else {
      digits[k] = char(digits[k] + 1);
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// |value| with `right` decimals, rounded half away from zero: the integer
// digits (at least "0") and exactly `right` fraction digits.
void FixedDigits(double value, int right, std::string& whole, std::string& fraction) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", right + 30, std::fabs(value));
  std::string s(buf);
  size_t dot = s.find('.');
  whole = s.substr(0, dot);
  std::string rest = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  fraction = rest.substr(0, size_t(right));
  bool up = rest.size() > size_t(right) && rest[size_t(right)] >= '5';
  if (up) {
    std::string all = whole + fraction;
    Increment(all);
    whole = all.substr(0, all.size() - size_t(right));
    fraction = all.substr(all.size() - size_t(right));
  }
}

// |value| as `count` significant digits (half away from zero) and the
// decimal exponent of the first digit.
void SignificantDigits(double value, int count, std::string& digits, int& exponent) {
  if (value == 0) {
    digits.assign(size_t(count), '0');
    exponent = 0;
    return;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*e", count + 25, std::fabs(value));
  std::string all;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') all.push_back(*p);
  exponent = *p ? std::atoi(p + 1) : 0;
  digits = all.substr(0, size_t(count));
  if (all.size() > size_t(count) && all[size_t(count)] >= '5' && Increment(digits)) {
    digits.pop_back();
    ++exponent;
  }
}

std::string WithCommas(const std::string& digits) {
  std::string out;
  size_t n = digits.size();
  for (size_t k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

bool AllZero(const std::string& s) {
  return s.find_first_not_of('0') == std::string::npos;
}

std::string TrailingSign(const Field& f, bool negative) {
  if (f.plus_trail) return negative ? "-" : "+";
  if (f.minus_trail) return negative ? "-" : " ";
  return {};
}

// The part before the point: `body` right-aligned in `width` positions,
// filled with blanks or asterisks; "%" and the whole body when too wide.
std::string PadLeft(const Field& f, const std::string& body, int width) {
  if (int(body.size()) > width) return "%" + body;
  return std::string(size_t(width - int(body.size())), f.asterisk ? '*' : ' ') + body;
}

std::string FormatFixed(const Field& f, double value) {
  std::string whole, fraction;
  FixedDigits(value, f.right, whole, fraction);
  bool negative = value < 0 && !(AllZero(whole) && AllZero(fraction));
  bool separate_sign = f.plus_lead || f.plus_trail || f.minus_trail;
  std::string lead_sign;
  if (f.plus_lead)
    lead_sign = negative ? "-" : "+";
  else if (!separate_sign && negative)
    lead_sign = "-";
  int width = f.left + (f.plus_lead ? 1 : 0);
  std::string digits = whole == "0" && f.left == 0 ? std::string() : whole;
  auto body_of = [&](const std::string& d) {
    return lead_sign + (f.dollar ? "$" : "") + (f.comma ? WithCommas(d) : d);
  };
  std::string body = body_of(digits);
  // A zero before the point gives way to the sign when the field is full.
  if (int(body.size()) > width && digits == "0") body = body_of("");
  std::string out = PadLeft(f, body, width);
  if (f.point) out += "." + fraction;
  return out + TrailingSign(f, negative);
}

std::string FormatExponent(const Field& f, double value) {
  bool separate_sign = f.plus_lead || f.plus_trail || f.minus_trail;
  int lead = f.left - (separate_sign ? 0 : 1) - (f.dollar ? 1 : 0);
  if (lead < 0) lead = 0;
  if (lead + f.right == 0) lead = 1;
  std::string digits;
  int first = 0;
  SignificantDigits(value, lead + f.right, digits, first);
  bool negative = value < 0 && !AllZero(digits);
  int shown = value == 0 ? 0 : first - (lead - 1);
  std::string sign;
  if (f.plus_lead)
    sign = negative ? "-" : "+";
  else if (!separate_sign)
    sign = negative ? "-" : (f.left > 0 ? " " : "");
  std::string body = sign + (f.dollar ? "$" : "") + digits.substr(0, size_t(lead));
  int width = f.left + (f.plus_lead ? 1 : 0);
  std::string out = PadLeft(f, body, width);
  if (f.point) out += "." + digits.substr(size_t(lead));
  std::string e = std::to_string(std::abs(shown));
  size_t want = size_t(f.exponent - 2);
  bool too_wide = e.size() > want;
  if (e.size() < want) e.insert(0, want - e.size(), '0');
  out += (shown < 0 ? "E-" : "E+") + e;
  if (too_wide && out[0] != '%') out.insert(0, "%");
  return out + TrailingSign(f, negative);
}

// Copies literal picture characters from `i` up to the next field start;
// "_" makes the character after it literal.
void CopyLiterals(std::string_view s, size_t& i, std::string& out) {
  while (i < s.size() && !FieldStarts(s, i)) {
    if (s[i] == '_' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
    ++i;
  }
}

}  // namespace

std::string FormatUsing(std::string_view picture, double value) {
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = value < 0 ? -1.7976931348623157e308 : 1.7976931348623157e308;
  std::string out;
  size_t i = 0;
  CopyLiterals(picture, i, out);
  if (i >= picture.size()) RaiseError(5, 4302);  // no numeric field to fill
  Field f = ParseField(picture, i);
  out += f.exponent ? FormatExponent(f, value) : FormatFixed(f, value);
  CopyLiterals(picture, i, out);
  return out;
}

}  // namespace vortan
