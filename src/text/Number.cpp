// Number reading and number text.
#include "text/Number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Error.h"

namespace vortan {

namespace {

// Turns text into doubles and doubles back into text. NumericValue passes "&" prefixes to
// RadixValue, reads short whole numbers in a direct digit loop and leaves the rest to from_chars.
// NumberText goes the other way and picks plain, point or exponent form by the digits needed; the
// inserted and single-precision texts build on it. The conversions to whole and single numbers
// raise error 6 when out of range. No state is kept between calls.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

double RadixValue(std::string_view s, size_t i, int radix) {
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    // A digit too big for the radix ends the number like any other character: "&O18" reads as 1.
    if (d >= radix) break;
    // Tested before the multiplication, so v stays below 2^45: it cannot wrap and converts exactly
    // to a double.
    if (v > (uint64_t(1) << 40)) break;  // far beyond any DOS integer
    v = v * radix + d;
    ++digits;
  }
  // DOS reads &H and friends as 16-bit or 32-bit signed integers.
  if (v <= 0xFFFF) return v > 0x7FFF ? double(int64_t(v) - 0x10000) : double(v);
  // Same folding one size up: &HFFFFFFFF gives -1, while &H10000 stays 65536.
  if (v <= 0xFFFFFFFFull) return v > 0x7FFFFFFF ? double(int64_t(v) - 0x100000000ll) : double(v);
  return double(v);
}

}  // namespace

double NumericValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // Looked for before any sign, so "-&H10" finds no digits further down and gives 0.
  if (i + 1 < s.size() && s[i] == '&') {
    char p = s[i + 1];
    if (p == 'H' || p == 'h') return RadixValue(s, i + 2, 16);
    if (p == 'O' || p == 'o') return RadixValue(s, i + 2, 8);
    if (p == 'B' || p == 'b') return RadixValue(s, i + 2, 2);
    if (IsDigit(p)) return RadixValue(s, i + 1, 8);  // &17 is octal too
    return 0;
  }
  size_t start = i;
  // Most texts scripts read as numbers are plain whole numbers: read those
  // directly.
  {
    size_t j = i;
    bool negative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
    size_t digits_start = j;
    int64_t v = 0;
    while (j < s.size() && IsDigit(s[j]) && j - digits_start < 15) v = v * 10 + (s[j++] - '0');
    // Fifteen digits fit an int64_t and a double exactly. A 16th digit, a point or an exponent
    // letter falls through to the full reader; other trailing text is ignored, so "12abc" gives
    // 12.
    if (j > digits_start && (j == s.size() || (s[j] != '.' && s[j] != 'E' && s[j] != 'e' &&
                                               s[j] != 'D' && s[j] != 'd' && !IsDigit(s[j]))))
      return negative ? -double(v) : double(v);
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa_start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  size_t mantissa_len = i - mantissa_start;
  // A lone sign or point is no number; the length leaves the sign out.
  if (mantissa_len == 0 || (mantissa_len == 1 && s[mantissa_start] == '.')) return 0;
  size_t end = i;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    // The exponent counts only with a digit in it: "5E+" reads as 5.
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      end = j;
    }
  }
  std::string number(s.substr(start, end - start));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  const char* first = number.c_str();
  bool negative = false;
  // from_chars accepts no leading "+", so the sign is taken off here and put back at the return.
  if (*first == '+' || *first == '-') negative = *first++ == '-';
  double v = 0;
  auto r = std::from_chars(first, number.c_str() + number.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    v = std::strtod(first, nullptr);  // gives the infinity or zero the caller checks
  }
  return negative ? -v : v;
}

std::string NumberText(double value, int digits) {
  // Negative zero compares equal to 0 and so gets the blank, not "-".
  if (value == 0 || std::isnan(value)) return " 0";
  std::string out(1, value < 0 ? '-' : ' ');
  if (std::isinf(value)) return out + "1E+308";
  double magnitude = std::fabs(value);
  // Whole numbers that fit the digits are written as they are.
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
    int64_t whole = int64_t(magnitude);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, whole);
    size_t len = size_t(r.ptr - buf);
    // With 7 digits, 12345678 is too long and goes on to be rounded below, giving " 1.234568E+7".
    if (int(len) <= digits) {
      out.append(buf, len);
      return out;
    }
  }
  char buf[64];
  auto r =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, digits - 1);
  *r.ptr = '\0';
  // buf: d.ddddde[+-]xx
  std::string mantissa;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p)) mantissa.push_back(*p);
  int exponent = std::atoi(p + 1);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  int k = int(mantissa.size());
  // For 1234.5 the mantissa is "12345" and the exponent 3, so k = 5 and e = -1.
  int e = exponent - k + 1;  // value = mantissa * 10^e
  // Reached by values that become whole only by rounding: 1234567.8 at 7 digits gives "1234568".
  if (e >= 0 && k + e <= digits) {
    out += mantissa;
    out.append(size_t(e), '0');
  } else if (e < 0 && -e <= digits) {
    // The point falls inside the mantissa when k > -e. Otherwise zeros fill the gap and no 0
    // precedes the point: 0.05 has k = 1, e = -2 and gives ".05".
    if (k > -e) {
      out += mantissa.substr(0, size_t(k + e));
      out += '.';
      out += mantissa.substr(size_t(k + e));
    } else {
      out += '.';
      out.append(size_t(-e - k), '0');
      out += mantissa;
    }
  } else {
    out += mantissa[0];
    if (k > 1) {
      out += '.';
      out += mantissa.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(exponent));
  }
  return out;
}

std::string InsertedNumberText(double value, int digits) {
  std::string t = NumberText(value, digits);
  if (!t.empty() && t[0] == ' ') t.erase(0, 1);
  return t;
}

int WholeNumber(double value) {
  double r = std::nearbyint(value);  // the default rounding: halves to even
  // The range is tested after rounding, so 32767.4 passes and 32767.5 raises. The negated form
  // also catches NaN, which fails both comparisons.
  if (!(r >= -32768.0 && r <= 32767.0)) RaiseError(6, 4101);
  return int(r);
}

int WholeArgument(std::string_view text) {
  return WholeNumber(NumericValue(text));
}

double SingleNumber(double value) {
  float f = float(value);
  // A double beyond the float range has become infinite by now; one too small has quietly become
  // 0.
  if (std::isinf(f)) RaiseError(6, 4102);
  return double(f);
}

std::string SingleText(double value) {
  return NumberText(SingleNumber(value), 7);
}

}  // namespace vortan
