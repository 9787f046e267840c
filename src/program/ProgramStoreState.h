// The program store's lines 0 to 1000 and its counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace vortan {

// The store's lines, written only through Set: every write stamps its line
// with a count that never repeats, so whatever was made from a line (its
// words, a label's place) knows it is still current by comparing stamps,
// never the text.
class ProgramLines {
 public:
  static constexpr size_t kCount = 1001;
  // No line was ever written with this stamp.
  static constexpr uint64_t kNoStamp = ~uint64_t(0);

  const std::string& operator[](size_t i) const { return lines_[i]; }
  void Set(size_t i, std::string text) {
    lines_[i] = std::move(text);
    stamps_[i] = ++generation_;
  }
  // The stamp of line i's last write (0: never written).
  uint64_t stamp(size_t i) const { return stamps_[i]; }
  // The stamp of the last write to any line: unchanged while the store is.
  uint64_t generation() const { return generation_; }
  static constexpr size_t size() { return kCount; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 private:
  std::array<std::string, kCount> lines_;
  std::array<uint64_t, kCount> stamps_{};
  uint64_t generation_ = 0;
};

// Where jumps found their labels, each kept while the store is unchanged
// (a label's line depends on every line above it).
struct LabelPlaces {
  static constexpr size_t kSlots = 16;
  struct Place {
    std::string label;
    int line = -1;
    uint64_t generation = ProgramLines::kNoStamp;
  };
  std::array<Place, kSlots> places;
};

struct ProgramStore {
  static constexpr int kLastLine = 1000;
  static_assert(ProgramLines::kCount == kLastLine + 1);
  ProgramLines lines;
  int highest_line = 0;   // `HighestLine`
  bool running = false;   // `ProgramRunning`
  int counter = 0;        // `ProgramCounter`
  std::string extension;  // set by EXT; empty when none was set
  LabelPlaces labels;
};

}  // namespace vortan
