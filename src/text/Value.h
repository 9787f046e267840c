// A script value: an immutable text shared by reference, with the number
// the number reader gives for it kept once it has been read. A number a
// statement computes gets its text only when someone reads it, and that
// text is always the number text of text/Number.h. Records given back are
// kept for the next value made on the same thread, so a text made and
// dropped again and again does not go through the allocator.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vortan {

class Value {
 public:
  Value() noexcept = default;
  Value(std::string text);  // NOLINT: a text is a value
  Value(const char* text) : Value(std::string_view(text)) {}
  // The text is copied straight into the record.
  explicit Value(std::string_view text);
  // The value NumberText(number, digits) names.
  static Value Number(double number, int digits) {
    Value v;
    if (v.SetInline(number, digits)) return v;
    v.SetNumberText(number, digits);
    return v;
  }
  // The value of the text `fill` writes into a fresh record: a text built
  // of pieces is made in place, with no copy of its own.
  template <typename Fill>
  static Value Built(Fill&& fill) {
    Value v;
    Rep* r = NewRep();
    v.bits_ = reinterpret_cast<uintptr_t>(r);
    fill(r->text);
    if (r->text.empty()) v.clear();
    return v;
  }
  // Makes this the value Number(number, digits) gives, in place when
  // nothing else shares it (a counter stepped again and again allocates
  // nothing). Every other holder still sees the value it had.
  void SetNumber(double number, int digits) {
    if (HasRep() && rep()->refs == 1 && IsPending(number, digits)) {
      Rep& r = *rep();
      r.has_text = false;
      r.has_number = true;
      r.facts = 0;
      r.number = number + 0.0;  // -0 reads back as 0
      r.text.clear();
      return;
    }
    SetNumberElsewhere(number, digits);
  }
  // Makes this `other`, as a variable keeps a value: a computed number
  // goes into this value's own record when nothing else shares it, so the
  // text a reader makes of it is made once and kept.
  void Store(Value&& other) {
    if (other.bits_ == kInline) {
      StoreNumber(other);
      return;
    }
    *this = std::move(other);
  }

  Value(const Value& other) noexcept : bits_(other.bits_), number_(other.number_) {
    if (HasRep()) ++rep()->refs;
  }
  Value(Value&& other) noexcept : bits_(std::exchange(other.bits_, 0)), number_(other.number_) {}
  Value& operator=(const Value& other) noexcept {
    if (other.HasRep()) ++other.rep()->refs;
    Release();
    bits_ = other.bits_;
    number_ = other.number_;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Release();
      bits_ = std::exchange(other.bits_, 0);
      number_ = other.number_;
    }
    return *this;
  }
  ~Value() { Release(); }

  const std::string& text() const {
    if (!HasRep()) {
      if (!bits_) return Empty();
      GiveRep();
    }
    if (!rep()->has_text) MakeText();
    return rep()->text;
  }
  // Appends the text to `out`; a computed whole number writes its digits
  // there without making a text of its own.
  void AppendText(std::string& out) const;
  // NumericValue of the text, read once.
  double number() const {
    if (!HasRep()) return bits_ ? number_ : 0;
    if (!rep()->has_number) ReadNumber();
    return rep()->number;
  }
  // True when the value is a computed number whose text is not made yet:
  // a whole number written with digits alone (and its sign position).
  bool IsPendingNumber() const { return bits_ == kInline || (HasRep() && !rep()->has_text); }
  bool empty() const { return !bits_ || (HasRep() && rep()->has_text && rep()->text.empty()); }
  size_t size() const { return text().size(); }
  // True when the text is exactly `c`; a pending number is never one char
  // other than a digit.
  // A record without its text holds an empty one, whose terminating zero
  // is its first byte: a byte other than zero is looked at in one load.
  bool Is(char c) const { return HasRep() && rep()->text.size() == 1 && rep()->text[0] == c; }
  bool StartsWith(char c) const {
    if (c == '\0')
      return HasRep() && rep()->has_text && !rep()->text.empty() && rep()->text[0] == c;
    assert(!HasRep() || rep()->has_text || rep()->text.empty());
    return HasRep() && rep()->text.data()[0] == c;
  }
  // True when both hold the same shared record: assigning one to the other
  // would change nothing.
  bool SharesWith(const Value& other) const { return bits_ == other.bits_ && HasRep(); }
  // The text, taken without a copy when nothing else shares it; the value
  // is empty afterwards.
  std::string TakeText();
  // Makes this the part of its text that starts at `pos` (the end when the
  // text is shorter) and runs for at most `count` characters. When that is
  // the whole text the value stays as it is, number and all; otherwise the
  // part is cut in place when nothing else shares the record, and copied
  // into a record of its own when something does.
  void KeepPart(size_t pos, size_t count);
  // The value KeepPart(pos, count) makes of a copy of `whole`: `whole`
  // itself when the part is all of it, else the part in a record of its own.
  static Value PartOf(const Value& whole, size_t pos, size_t count);
  // Appends the text of `piece` to this value's text in place, when
  // nothing else shares the record and its text is made: a text built by
  // appending to it again and again is not copied at every step. False,
  // with nothing changed, otherwise (and when `piece` is this value).
  bool AppendInPlace(const Value& piece) {
    if (!HasRep() || rep()->refs != 1 || !rep()->has_text || &piece == this) return false;
    Rep& r = *rep();
    piece.AppendText(r.text);
    r.has_number = false;
    r.facts = 0;
    return true;
  }
  void clear() noexcept {
    Release();
    bits_ = 0;
  }
  bool operator==(const Value& other) const {
    if (bits_ == kInline && other.bits_ == kInline) return number_ == other.number_;
    return (bits_ == other.bits_ && HasRep()) || text() == other.text();
  }

  // A byte one reader may keep about the text, worked out once (0: not
  // yet); the arithmetic statements keep the text's shape there. A value
  // without a text (empty, or a pending number) keeps none.
  uint8_t facts() const { return HasRep() && rep()->has_text ? rep()->facts : 0; }
  void set_facts(uint8_t facts) const {
    if (HasRep() && rep()->has_text) rep()->facts = facts;
  }

 private:
  struct Rep {
    uint32_t refs = 1;
    bool has_text = true;
    bool has_number = false;
    mutable uint8_t facts = 0;  // see facts()
    double number = 0;
    std::string text;
  };

  // `bits_` is 0 (the empty value), kInline (a pending whole number held
  // in `number_`, no record: making and dropping one allocates nothing) or
  // the shared record. A record is made for an inline number only when its
  // text is read.
  static constexpr uintptr_t kInline = 1;
  bool HasRep() const { return bits_ > kInline; }
  Rep* rep() const { return reinterpret_cast<Rep*>(bits_); }

  // Below these a whole number's text is its digits alone, and reading
  // that text gives the number back exactly.
  static constexpr double kWholeLimit[16] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // True when Number(number, digits) is a pending number.
  static bool IsPending(double number, int digits) {
    if (digits < 1 || digits > 15) return false;
    double magnitude = number < 0 ? -number : number;
    // Below the limit the whole part fits a 64-bit integer (NaN is never
    // below it).
    return magnitude < kWholeLimit[digits] && double(int64_t(magnitude)) == magnitude;
  }

  // A fresh record (one reference, an empty text, no number), and the way
  // back for one nobody holds any more.
  static Rep* NewRep();
  static void FreeRep(Rep* r) noexcept;
  // Gives the thread's kept records back to the allocator when it ends.
  struct PoolReaper;
  static thread_local PoolReaper reaper_;

  void Release() noexcept {
    if (HasRep() && --rep()->refs == 0) FreeRep(rep());
  }
  // True, with the number set inline, when `number` is a pending number.
  bool SetInline(double number, int digits) {
    if (!IsPending(number, digits)) return false;
    Release();
    bits_ = kInline;
    number_ = number + 0.0;  // -0 reads back as 0
    return true;
  }
  // Number() for a number that is not pending: a record with its text.
  void SetNumberText(double number, int digits);
  void SetNumberElsewhere(double number, int digits);
  void StoreNumber(Value& other);
  void GiveRep() const;
  void FillNumber(double number, int digits);
  void MakeText() const;
  void ReadNumber() const;
  static const std::string& Empty();

  mutable uintptr_t bits_ = 0;
  double number_ = 0;
};

}  // namespace vortan
