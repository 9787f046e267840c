// Sorted key files: what the host keeps of them between statements (the
// four values of each open IX file, the REST flag, the OFIND position,
// and pages of the files read).
// The file layouts are described in SortedKeys.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Files.h"

namespace vortan {

// One IX file open under a file number.
struct IxSlots {
  int32_t position = 0;  // the current entry, the header being 0
  int32_t length = 0;    // the entry length, from the header
  int32_t record = 0;    // the record number of the entry last read
  int32_t previous = 0;  // the position before the last move
};

// Pages of a key file read by earlier statements, kept while the file's
// stamp shows that no process has written to it since: a search then reads
// memory, not the disk, for the entries every search passes.
struct KeyFilePages {
  static constexpr size_t kPageSize = 4096;
  FileStamp stamp;
  bool settled = false;  // the stamp was too old to hide a later write
  std::unordered_map<int64_t, std::string> pages;
  int64_t last_page = -1;  // the page read last, and where it is held
  const std::string* last_bytes = nullptr;
  // The entries the first steps of a search read, by their place among
  // the steps (1 the first, 2n and 2n + 1 the two that can follow n): every
  // search of an unchanged file passes through the same ones. Held as long
  // as the pages, for one entry length and file length.
  std::string steps;               // `step_length` bytes each
  std::vector<uint8_t> step_held;  // whether each is held
  size_t step_length = 0;
  int64_t step_size = -1;
};

// A name OFIND and OSKIP found a file by, what must stay as it is for the
// name to find the same file again, and the pages read of that file.
struct KeyFileName {
  bool used = false;
  std::string name;  // as the statement named it
  uint64_t view_changes = 0;
  std::string host;  // the Linux path it named
  // Each directory on the way below the drive's root, then the file, with
  // the stamp it had then; looked at again on every call unless `watch`
  // watches the way instead.
  std::vector<std::pair<std::string, FileStamp>> entries;
  NameWatch watch;
  FileStamp stamp;    // the file's, as the watch last vouched for it
  bool kept = false;  // false: search the drive view again next time
  KeyFilePages pages;
  std::string pages_host;  // the Linux path `pages` were read from
  uint64_t last_use = 0;
};

struct SortedKeysState {
  static constexpr int kMaxFile = 50;
  // Entries IXCREATE sorts in memory; beyond this they go to disk in runs.
  static constexpr size_t kDefaultSortBudget = size_t(64) << 20;

  std::array<IxSlots, kMaxFile + 1> files{};
  bool resume = false;       // `IxResume`: set by REST, cleared by IXSCAN
  int32_t old_position = 0;  // `OldPosition`
  std::string old_file;      // `OldFile`
  int old_key_length = 0;    // `OldKeyLength`
  size_t sort_budget = kDefaultSortBudget;

  // Pages held for every file together; beyond this a file's are dropped.
  static constexpr size_t kMaxPages = 8192;
  size_t held_pages = 0;
  std::array<KeyFilePages, kMaxFile + 1> pages;  // of the IX files, by number
  // The names OFIND and OSKIP used last, so that a program that goes
  // from one file to another and back finds each as it left it.
  static constexpr size_t kNamesKept = 4;
  std::array<KeyFileName, kNamesKept> key_files;
  uint64_t key_file_uses = 0;
  // Whether a name OFIND and OSKIP keep may be watched rather than looked
  // at each call (tests turn it off to try the other way).
  bool watch_names = true;
  std::string scratch;  // an entry that spans two pages, while it is compared
  std::string search;   // OFIND's key, upper-cased
};

}  // namespace vortan
