// Sorting fixed-length records by a key within them, in a fixed memory
// budget: records gather in memory, each load that fills the budget is
// sorted and written to a temporary file as one run, and reading merges
// the runs from disk. Below the budget nothing touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/PageMemory.h"

namespace vortan {

class ExternalSort {
 public:
  static constexpr size_t kDefaultBudget = size_t(40) << 20;

  // Records are `record_length` bytes; the key is `key_length` bytes from
  // `key_offset`, compared as bytes. Temporary files go to `directory` and
  // have no name there, so they vanish with the sorter on every way out.
  ExternalSort(std::string directory, size_t record_length, size_t key_offset, size_t key_length,
               size_t budget = kDefaultBudget);
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  // `record` holds record_length bytes. No Add after the first Read.
  void Add(const char* record);
  void Add(std::string_view record) { Add(record.data()); }
  // Room for the next record, which counts as added: the caller fills its
  // record_length bytes before any other call.
  char* AddInPlace();

  uint64_t size() const { return count_; }
  size_t record_length() const { return record_length_; }
  const std::string& directory() const { return directory_; }
  // Runs written to disk so far; 0 while everything fits the budget.
  size_t runs() const { return runs_.size(); }

  // One pass over the records in key order, equal keys in the order they
  // were added. Any number of passes may be made, one after another.
  // Without `records` only the ordinals are wanted: what Next returns is
  // then only a mark that there was one.
  class Reader {
   public:
    // The next record (valid until the next call) and its place in the
    // order of adding, from 0; nullptr after the last.
    const char* Next(uint64_t* ordinal = nullptr);

   private:
    friend class ExternalSort;
    struct RunCursor {
      const File* file = nullptr;
      int64_t offset = 0, end = 0;
      std::string chunk;
      size_t at = 0;
      const char* record = nullptr;  // the record at the head, nullptr when done
    };
    bool Advance(RunCursor& run);
    bool Before(size_t a, size_t b) const;
    void SiftDown(size_t at);

    const ExternalSort* sort_ = nullptr;
    size_t next_ = 0;  // in memory: the next place in the sorted order
    std::vector<RunCursor> runs_;
    std::vector<size_t> heap_;  // runs by their head record, least first
    bool started_ = false;
    bool records_ = true;
    size_t chunk_bytes_ = 0;
  };
  Reader Read(bool records = true);

  // After a Read while no run was written: the record at `place` in key
  // order (from 0), valid while the sorter lives.
  const char* InMemory(size_t place) const {
    return load_.data() + (in_key_order_ ? place : size_t(order()[place])) * record_length_;
  }
  // Whether those records lie one after another in key order.
  bool InKeyOrder() const { return in_key_order_; }

 private:
  void SortLoad();
  void PutInKeyOrder();
  void Spill();

  std::string directory_;
  size_t record_length_, key_offset_, key_length_;
  size_t load_limit_;     // records held in memory before a run is written
  size_t stored_length_;  // a record in a run file: the record, then its ordinal
  PageBuffer load_;       // the records not yet in a run, in the order added
  size_t load_records_ = 0;
  PageBuffer order_;  // after sorting the load: record places (uint32), in key order
  size_t order_count_ = 0;
  const uint32_t* order() const { return reinterpret_cast<const uint32_t*>(order_.data()); }
  bool sorted_ = false;
  bool in_key_order_ = false;  // the load's records moved into key order
  uint64_t count_ = 0;
  uint64_t load_first_ = 0;  // the ordinal of the load's first record
  struct Run {
    std::unique_ptr<File> file;
    int64_t length = 0;
  };
  std::vector<Run> runs_;
};

}  // namespace vortan
