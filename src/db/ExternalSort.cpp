// The external sort: loads sorted by a radix pass over the key's first
// eight bytes (the rest compared only where those are equal), runs on
// unnamed temporary files, and a k-way merge that reads each run in large
// chunks.
//
// A run file is the run's records in key order, each followed by its
// ordinal (the place in the order of adding) as 8 bytes little-endian.
#include "db/ExternalSort.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ByteLayout.h"
#include "platform/Error.h"

namespace vortan {

namespace {

constexpr int kSite = 6650;
constexpr int kDeviceIoError = 57;  // a run file shorter than what was written
constexpr size_t kWriteChunk = size_t(1) << 20;
constexpr size_t kMinReadChunk = size_t(64) << 10;
constexpr size_t kMaxReadChunk = size_t(256) << 10;
constexpr size_t kPrefetchAhead = 8;
constexpr size_t kGatherAhead = 16;

#pragma pack(push, 1)
// The key's first eight bytes as one number in byte order, and the record's place.
struct SortItem {
  uint64_t prefix;
  uint32_t index;
};
#pragma pack(pop)
// What sorting one record costs beside the record: its item and the scratch copy.
constexpr size_t kSortOverhead = 2 * sizeof(SortItem);

}  // namespace

ExternalSort::ExternalSort(std::string directory, size_t record_length, size_t key_offset,
                           size_t key_length, size_t budget)
    : directory_(std::move(directory)),
      record_length_(std::max<size_t>(record_length, 1)),
      key_offset_(key_offset),
      key_length_(key_length),
      stored_length_(record_length_ + 8) {
  // At least two records a load, and never more than a load's places can count.
  load_limit_ = std::clamp<size_t>(budget / (record_length_ + kSortOverhead), 2, UINT32_MAX);
}

ExternalSort::~ExternalSort() = default;

void ExternalSort::Add(const char* record) {
  std::memcpy(AddInPlace(), record, record_length_);
}

char* ExternalSort::AddInPlace() {
  if (load_records_ == load_limit_) Spill();
  // Address space only: pages are touched as records arrive.
  if (!load_.data()) load_ = PageBuffer(load_limit_ * record_length_);
  char* room = load_.data() + load_records_ * record_length_;
  ++load_records_;
  ++count_;
  return room;
}

void ExternalSort::SortLoad() {
  const size_t n = load_records_;
  const char* base = load_.data() + key_offset_;
  const size_t prefix_length = std::min<size_t>(8, key_length_);
  // The order first, so that the items' pages go back as one when done.
  order_ = PageBuffer(n * sizeof(uint32_t));
  order_count_ = n;
  if (n == 0) return;
  PageBuffer item_pages(n * sizeof(SortItem)), scratch_pages(n * sizeof(SortItem));
  SortItem* items = reinterpret_cast<SortItem*>(item_pages.data());
  SortItem* scratch = reinterpret_cast<SortItem*>(scratch_pages.data());
  std::array<std::array<size_t, 256>, 8> counts{};
  for (size_t i = 0; i < n; ++i) {
    const auto* k = reinterpret_cast<const uint8_t*>(base + i * record_length_);
    uint64_t prefix = 0;
    for (size_t j = 0; j < prefix_length; ++j) prefix |= uint64_t(k[j]) << (56 - 8 * j);
    items[i] = SortItem{prefix, uint32_t(i)};
    for (int b = 0; b < 8; ++b) ++counts[size_t(b)][(prefix >> (8 * b)) & 255];
  }
  // Least significant byte first; each pass keeps the order of the one
  // before among equal bytes, so equal prefixes stay in the order added.
  for (int b = 0; b < 8; ++b) {
    auto& count = counts[size_t(b)];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;  // one value only
    std::array<size_t, 256> start;
    size_t sum = 0;
    for (size_t v = 0; v < 256; ++v) start[v] = sum, sum += count[v];
    for (size_t i = 0; i < n; ++i) scratch[start[(items[i].prefix >> (8 * b)) & 255]++] = items[i];
    std::swap(items, scratch);
  }
  if (key_length_ > 8) {
    const size_t rest = key_length_ - 8;
    auto less = [&](const SortItem& a, const SortItem& b) {
      return std::memcmp(base + size_t(a.index) * record_length_ + 8,
                         base + size_t(b.index) * record_length_ + 8, rest) < 0;
    };
    for (size_t lo = 0; lo < n;) {
      size_t hi = lo + 1;
      while (hi < n && items[hi].prefix == items[lo].prefix) ++hi;
      if (hi - lo > 1) std::stable_sort(items + lo, items + hi, less);
      lo = hi;
    }
  }
  uint32_t* order = reinterpret_cast<uint32_t*>(order_.data());
  for (size_t i = 0; i < n; ++i) order[i] = items[i].index;
}

// Records read in key order from all over the load wait on memory one by
// one; gathered once, with each asked for ahead, every pass after reads
// them one after another. The copy takes no more than sorting took beside
// the load, so it is made only for records no longer than that.
void ExternalSort::PutInKeyOrder() {
  const size_t n = order_count_;
  if (n == 0 || record_length_ > kSortOverhead) return;
  PageBuffer gathered(n * record_length_);
  const uint32_t* places = order();
  for (size_t at = 0; at < n; ++at) {
    if (at + kGatherAhead < n)
      __builtin_prefetch(load_.data() + size_t(places[at + kGatherAhead]) * record_length_);
    std::memcpy(gathered.data() + at * record_length_,
                load_.data() + size_t(places[at]) * record_length_, record_length_);
  }
  load_ = std::move(gathered);
  in_key_order_ = true;
}

void ExternalSort::Spill() {
  SortLoad();
  Run run;
  run.file = File::OpenTemporary(directory_);
  std::string chunk;
  chunk.reserve(kWriteChunk + stored_length_);
  char ordinal[8];
  for (size_t at = 0; at < order_count_; ++at) {
    const uint32_t i = order()[at];
    chunk.append(load_.data() + size_t(i) * record_length_, record_length_);
    PutUint32(reinterpret_cast<uint8_t*>(ordinal), uint32_t(load_first_ + i));
    PutUint32(reinterpret_cast<uint8_t*>(ordinal + 4), uint32_t((load_first_ + i) >> 32));
    chunk.append(ordinal, 8);
    if (chunk.size() >= kWriteChunk) {
      run.file->WriteAt(run.length, chunk);
      run.length += int64_t(chunk.size());
      chunk.clear();
    }
  }
  if (!chunk.empty()) {
    run.file->WriteAt(run.length, chunk);
    run.length += int64_t(chunk.size());
  }
  runs_.push_back(std::move(run));
  load_first_ += order_count_;
  load_records_ = 0;  // the load's pages stay for the next load
  order_ = PageBuffer();
  order_count_ = 0;
}

ExternalSort::Reader ExternalSort::Read(bool records) {
  if (!runs_.empty() && load_records_ > 0) Spill();
  if (!runs_.empty()) {
    load_ = PageBuffer();  // the merge reads from disk alone
  } else if (!sorted_) {
    SortLoad();
    PutInKeyOrder();
  }
  sorted_ = true;
  Reader r;
  r.sort_ = this;
  r.records_ = records;
  return r;
}

bool ExternalSort::Reader::Advance(RunCursor& run) {
  const size_t stored = sort_->stored_length_;
  if (run.at + stored > run.chunk.size()) {
    if (run.offset >= run.end) {
      run.record = nullptr;
      return false;
    }
    run.chunk = run.file->ReadAt(
        run.offset, size_t(std::min<int64_t>(int64_t(chunk_bytes_), run.end - run.offset)));
    if (run.chunk.size() < stored) throw RunError{kDeviceIoError, kSite + 1};
    run.offset += int64_t(run.chunk.size());
    run.at = 0;
  }
  run.record = run.chunk.data() + run.at;
  run.at += stored;
  return true;
}

// Equal keys: the earlier run holds the earlier records.
bool ExternalSort::Reader::Before(size_t a, size_t b) const {
  int c = std::memcmp(runs_[a].record + sort_->key_offset_, runs_[b].record + sort_->key_offset_,
                      sort_->key_length_);
  return c < 0 || (c == 0 && a < b);
}

void ExternalSort::Reader::SiftDown(size_t at) {
  const size_t n = heap_.size();
  for (;;) {
    size_t least = at, l = 2 * at + 1, r = l + 1;
    if (l < n && Before(heap_[l], heap_[least])) least = l;
    if (r < n && Before(heap_[r], heap_[least])) least = r;
    if (least == at) return;
    std::swap(heap_[at], heap_[least]);
    at = least;
  }
}

const char* ExternalSort::Reader::Next(uint64_t* ordinal) {
  const ExternalSort& s = *sort_;
  if (s.runs_.empty()) {
    if (next_ >= s.order_count_) return nullptr;
    // The records are read in key order, so from all over the load: ask for
    // one a few steps ahead while this one is used.
    if (records_ && !s.in_key_order_ && next_ + kPrefetchAhead < s.order_count_)
      __builtin_prefetch(s.load_.data() +
                         size_t(s.order()[next_ + kPrefetchAhead]) * s.record_length_);
    const size_t place = next_++;
    if (ordinal) *ordinal = s.order()[place];
    return s.InMemory(place);
  }
  if (!started_) {
    started_ = true;
    const size_t stored = s.stored_length_;
    // The budget shared among the runs' chunks, within sensible bounds.
    size_t chunk = std::clamp(s.load_limit_ * s.record_length_ / (2 * s.runs_.size()),
                              kMinReadChunk, kMaxReadChunk);
    chunk_bytes_ = std::max<size_t>(chunk / stored, 1) * stored;
    runs_.resize(s.runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i) {
      runs_[i].file = s.runs_[i].file.get();
      runs_[i].end = s.runs_[i].length;
      if (Advance(runs_[i])) heap_.push_back(i);
    }
    for (size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);
  } else if (!heap_.empty()) {
    // The record handed out last is passed now that it is no longer in use.
    if (!Advance(runs_[heap_[0]])) {
      heap_[0] = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) SiftDown(0);
  }
  if (heap_.empty()) return nullptr;
  const char* record = runs_[heap_[0]].record;
  if (ordinal) {
    const auto* o = reinterpret_cast<const uint8_t*>(record + s.record_length_);
    *ordinal = uint64_t(GetUint32(o)) | uint64_t(GetUint32(o + 4)) << 32;
  }
  return record;
}

}  // namespace vortan
