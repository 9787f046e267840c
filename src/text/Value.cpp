// Shared values with their number.
#include "text/Value.h"

#include <algorithm>
#include <cmath>

#include "text/Number.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORTAN_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTAN_POOL_POISON 1
#endif
#endif
#ifdef VORTAN_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace vortan {

namespace {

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

// The records this thread gave back, each with an empty text. Plain data
// (nothing to construct or destroy), so reaching it costs no more than a
// load; the reaper below empties it when the thread ends, and afterwards
// records go straight back to the allocator.
struct RecordPool {
  static constexpr uint32_t kSize = 512;
  void* records[kSize];
  uint32_t count;
  bool reaper_armed;
  bool closed;
};
thread_local RecordPool pool;

void Unpoison(void* record, size_t size) {
#ifdef VORTAN_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(record, size);
#else
  (void)record;
  (void)size;
#endif
}

void Poison(void* record, size_t size) {
#ifdef VORTAN_POOL_POISON
  ASAN_POISON_MEMORY_REGION(record, size);
#else
  (void)record;
  (void)size;
#endif
}

}  // namespace

// Frees the pooled records of a thread that ends.
struct Value::PoolReaper {
  bool armed = false;
  ~PoolReaper() {
    RecordPool& p = pool;
    p.closed = true;
    while (p.count > 0) {
      Rep* r = static_cast<Rep*>(p.records[--p.count]);
      Unpoison(r, sizeof(Rep));
      delete r;
    }
  }
};

thread_local Value::PoolReaper Value::reaper_;

Value::Rep* Value::NewRep() {
  RecordPool& p = pool;
  if (p.count == 0) return new Rep;
  Rep* r = static_cast<Rep*>(p.records[--p.count]);
  Unpoison(r, sizeof(Rep));
  r->refs = 1;
  r->has_text = true;
  r->has_number = false;
  r->facts = 0;
  r->number = 0;
  return r;
}

void Value::FreeRep(Rep* r) noexcept {
  RecordPool& p = pool;
  if (p.count >= RecordPool::kSize || p.closed) {
    delete r;
    return;
  }
  if (!p.reaper_armed) {
    // The first record kept makes the thread's reaper, whose destructor
    // then runs when the thread ends.
    reaper_.armed = true;
    p.reaper_armed = true;
  }
  // A kept record keeps no buffer: a pooled text would hold memory that no
  // value uses.
  if (r->text.capacity() > std::string().capacity()) {
    std::string().swap(r->text);
  } else {
    r->text.clear();
  }
  Poison(r, sizeof(Rep));
  p.records[p.count++] = r;
}

Value::Value(std::string text) {
  if (text.empty()) return;
  Rep* r = NewRep();
  r->text = std::move(text);
  bits_ = reinterpret_cast<uintptr_t>(r);
}

Value::Value(std::string_view text) {
  if (text.empty()) return;
  Rep* r = NewRep();
  r->text.assign(text);
  bits_ = reinterpret_cast<uintptr_t>(r);
}

void Value::SetNumberText(double number, int digits) {
  Release();
  Rep* r = NewRep();
  bits_ = reinterpret_cast<uintptr_t>(r);
  FillNumber(number, digits);
}

void Value::SetNumberElsewhere(double number, int digits) {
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

void Value::StoreNumber(Value& other) {
  if (HasRep() && rep()->refs == 1) {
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
  GiveRep();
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
  Rep* r = NewRep();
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
    FreeRep(rep());
  } else {
    out = rep()->text;
    --rep()->refs;
  }
  bits_ = 0;
  return out;
}

void Value::KeepPart(size_t pos, size_t count) {
  const std::string& whole = text();
  size_t size = whole.size();
  pos = std::min(pos, size);
  count = std::min(count, size - pos);
  if (count == size) return;
  if (count == 0) {
    clear();
    return;
  }
  Rep& r = *rep();
  if (r.refs == 1) {
    r.text.resize(pos + count);
    r.text.erase(0, pos);
    r.has_number = false;
    r.facts = 0;
    return;
  }
  *this = Value(std::string_view(whole).substr(pos, count));
}

Value Value::PartOf(const Value& whole, size_t pos, size_t count) {
  const std::string& text = whole.text();
  size_t size = text.size();
  pos = std::min(pos, size);
  count = std::min(count, size - pos);
  if (count == size) return whole;
  if (count == 0) return Value();
  return Value(std::string_view(text).substr(pos, count));
}

}  // namespace vortan
