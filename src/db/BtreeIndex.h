// The B-tree index engine: one open index file of fixed-length keys and
// data in 1024-byte blocks, its cursor, and `IndexOp`, the one operation
// every caller goes through.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/ExternalSort.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace vortan {

struct IndexHeader {
  int order = 0;  // N: nodes hold N..2N entries, the root 1..2N
  int key_length = 0;
  int data_length = 0;
  int entry_size = 0;  // key + data + the 4-byte child pointer
  int32_t root = 0;
  int32_t next_unused = 0;
  int32_t free_head = 0;
  int32_t blocks_in_use = 0;  // the file keeps the low 16 bits
  int32_t key_count = 0;
  // Header bytes 28-31, otherwise unused: raised by every change this host
  // writes, so that nodes sharing the file see that their cache is stale.
  uint32_t change_count = 0;
  bool operator==(const IndexHeader&) const = default;
};

struct CursorStep {
  int32_t block = 0;
  int index = 0;  // the current entry on the last level, the entry after the subtree above it
};

// A block as the engine holds it between operations.
struct IndexBlock {
  std::array<uint8_t, 1024> bytes{};
  bool dirty = false;  // changed since it was last written to the file
};

struct IndexState {
  static constexpr int kBlockSize = 1024;
  static constexpr int kMaxLevels = 30;
  static constexpr int kMaxOrder = 25;

  std::string IndexOpenName;  // upper-cased, empty when no file is open
  IndexHeader header;
  int CursorLevel = 0;                                  // 1 = root, 0 = no position
  std::array<CursorStep, kMaxLevels + 1> CursorPath{};  // levels 1..kMaxLevels
  int CursorIndex = 0;  // entry of the current position within its node
  bool IndexWriteThrough = true;

  std::unique_ptr<File> file;
  // Blocks read or written while the file is open; dirty ones reach the
  // file on every write-through, on Q, and when another file is opened.
  std::unordered_map<int32_t, std::unique_ptr<IndexBlock>> blocks;
  // The same blocks by number, so that a step down the tree is one array
  // index; emptied together with `blocks`.
  std::vector<IndexBlock*> block_slots;
  std::vector<int32_t> dirty;
  // The header in memory differs from the file's; it is written with the
  // dirty blocks (at once under write-through, else at the close).
  bool header_changed = false;
};

struct IndexResult {
  std::string key;  // the entry at the cursor, empty when there is no position
  std::string data;
  bool ok = false;
};

// Operations: C create, Q close, F first, L last, S search, A add, U add
// unique, D delete, N next, P previous; the first letter of `operation`
// counts, upper-cased.
IndexResult IndexOp(IndexState& index, const DriveMap& drives, const std::string& file_name,
                    const std::string& operation, const std::string& key, const std::string& data);

// Entries gathered for a bulk add, sorted by key as they come in within a
// fixed memory budget (spilling to unnamed temporary files in `directory`
// above it). Each is key_length key bytes, then data_length data bytes.
class IndexEntries {
 public:
  IndexEntries(size_t key_length, size_t data_length, const std::string& directory,
               size_t budget = ExternalSort::kDefaultBudget);
  void Add(std::string_view entry) { sorted.Add(entry); }
  // Room for the next entry, filled by the caller before any other call.
  char* AddInPlace() { return sorted.AddInPlace(); }
  uint64_t size() const { return sorted.size(); }

  const size_t key_length, data_length;
  ExternalSort sorted;  // by key, equal keys in the order added
  // The build puts the entries' ranks back into the order of adding this
  // many at a time (4 bytes each), the rest waiting in temporary files.
  uint64_t rank_stretch = uint64_t(1) << 21;
};

// Adds many entries at once with the result of adding them one by one
// with A in the order given, block for block. Write-through applies as for
// A. False when the file is no index or the entries are not whole entries
// of its lengths; the cursor is left without a position.
//
// Into an index without entries (one just created) the tree is built from
// the sorted entries: the insertions are played on the keys' ranks alone,
// and the blocks are then filled from the sorted entries and written once.
// The `IndexEntries` form needs such an index and is false for any other;
// the string form (key and data bytes, entry after entry) adds to an index
// that has entries one by one in memory.
bool IndexAddAll(IndexState& index, const DriveMap& drives, const std::string& file_name,
                 IndexEntries& entries);
bool IndexAddAll(IndexState& index, const DriveMap& drives, const std::string& file_name,
                 const std::string& entries);

// The directory part of a host path, where an index's temporary files go.
std::string DirectoryOf(const std::string& host_path);

// Writes what is pending and closes the open file, as Q does; for the host's end.
void CloseIndex(IndexState& index);

}  // namespace vortan
