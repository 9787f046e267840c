// A script value: an immutable text shared by reference, with the number
// the number reader gives for it kept once it has been read. A number a
// statement computes gets its text only when someone reads it, and that
// text is always the number text of text/Number.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vortan {

class Value {
 public:
  Value() noexcept = default;
  Value(std::string text);  // NOLINT: a text is a value
  Value(const char* text) : Value(std::string(text)) {}
  explicit Value(std::string_view text) : Value(std::string(text)) {}
  // The value NumberText(number, digits) names.
  static Value Number(double number, int digits);
  // Makes this the value Number(number, digits) gives, in place when
  // nothing else shares it (a counter stepped again and again allocates
  // nothing). Every other holder still sees the value it had.
  void SetNumber(double number, int digits);

  Value(const Value& other) noexcept : rep_(other.rep_) {
    if (rep_) ++rep_->refs;
  }
  Value(Value&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  Value& operator=(const Value& other) noexcept {
    if (other.rep_) ++other.rep_->refs;
    Release();
    rep_ = other.rep_;
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Release();
      rep_ = std::exchange(other.rep_, nullptr);
    }
    return *this;
  }
  ~Value() { Release(); }

  const std::string& text() const {
    if (!rep_) return Empty();
    if (!rep_->has_text) MakeText();
    return rep_->text;
  }
  // NumericValue of the text, read once.
  double number() const {
    if (!rep_) return 0;
    if (!rep_->has_number) ReadNumber();
    return rep_->number;
  }
  // True when the value is a computed number whose text is not made yet:
  // a whole number written with digits alone (and its sign position).
  bool IsPendingNumber() const { return rep_ && !rep_->has_text; }
  bool empty() const { return !rep_ || (rep_->has_text && rep_->text.empty()); }
  size_t size() const { return text().size(); }
  // True when the text is exactly `c`; a pending number is never one char
  // other than a digit.
  bool Is(char c) const {
    return rep_ && rep_->has_text && rep_->text.size() == 1 && rep_->text[0] == c;
  }
  bool StartsWith(char c) const {
    return rep_ && rep_->has_text && !rep_->text.empty() && rep_->text[0] == c;
  }
  // The text, taken without a copy when nothing else shares it; the value
  // is empty afterwards.
  std::string TakeText();
  void clear() noexcept {
    Release();
    rep_ = nullptr;
  }
  bool operator==(const Value& other) const { return rep_ == other.rep_ || text() == other.text(); }

  // A byte one reader may keep about the text, worked out once (0: not
  // yet); the arithmetic statements keep the text's shape there. A value
  // without a text (empty, or a pending number) keeps none.
  uint8_t facts() const { return rep_ && rep_->has_text ? rep_->facts : 0; }
  void set_facts(uint8_t facts) const {
    if (rep_ && rep_->has_text) rep_->facts = facts;
  }

 private:
  struct Rep {
    uint32_t refs = 1;
    bool has_text = true;
    bool has_number = false;
    int8_t digits = 15;
    mutable uint8_t facts = 0;  // see facts()
    double number = 0;
    std::string text;
  };

  void Release() noexcept {
    if (rep_ && --rep_->refs == 0) delete rep_;
  }
  void FillNumber(double number, int digits);
  void MakeText() const;
  void ReadNumber() const;
  static const std::string& Empty();

  Rep* rep_ = nullptr;
};

}  // namespace vortan
