// The B-tree index engine behind `IndexOp`: search with its three modes,
// insertion with splits, deletion with borrowing and merging, the cursor,
// the free-block list and the block cache with its write-through rule.
//
// The file is a sequence of 1024-byte blocks numbered from 1, block b at
// byte (b - 1) * 1024. Numbers are little-endian; MKI is 16 bits signed,
// MKL 32 bits signed.
//
// Block 1, the header:
//   offset  width  field
//   0       2      order N (MKI), 1..25
//   2       2      key length (MKI)
//   4       2      data length (MKI)
//   6       2      entry size = key length + data length + 4 (MKI)
//   8       2      signature "BT"
//   10      4      root block (MKL)
//   14      4      next unused block (MKL)
//   18      4      free-list head, 0 = empty (MKL)
//   22      2      blocks in use as nodes (low 16 bits)
//   24      4      number of keys (MKL)
//   28      4      change count, raised by every change written, so that
//                  nodes sharing the file can tell their cache is stale
//   32      992    not used (written as zeros)
//
// A node block (es = entry size):
//   offset              width        field
//   0                   1            number of entries, 0..2N
//   1                   4            child 0: subtree before entry 1; 0 in a leaf
//   5 + (i - 1) * es    key length   key of entry i
//   then                data length  data of entry i
//   then                4            child i: subtree between entries i and i + 1
// So child i sits at 1 + i * es, and entry i with its right child is one
// run of es bytes. A freed block has 0 entries and the next free block in
// child 0.
#include "db/BtreeIndex.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/ByteLayout.h"
#include "platform/Error.h"
#include "platform/PageMemory.h"

namespace vortan {

namespace {

constexpr int kSite = 6200;
constexpr int kDeviceIoError = 57;       // a damaged index file
constexpr size_t kCacheLimit = 1 << 16;  // blocks held before the cache is emptied
constexpr int kBlock = IndexState::kBlockSize;

[[noreturn]] void Damaged(int site) {
  throw RunError{kDeviceIoError, kSite + site};
}

// Node layout helpers; `n` is the start of a block image.
struct Layout {
  int es, kl, dl, order;
  int Count(const uint8_t* n) const { return n[0]; }
  void SetCount(uint8_t* n, int c) const { n[0] = uint8_t(c); }
  uint8_t* Entry(uint8_t* n, int i) const { return n + 5 + (i - 1) * es; }
  const uint8_t* Entry(const uint8_t* n, int i) const { return n + 5 + (i - 1) * es; }
  int32_t Child(const uint8_t* n, int i) const { return GetInt32(n + 1 + i * es); }
  void SetChild(uint8_t* n, int i, int32_t b) const { PutInt32(n + 1 + i * es, b); }
  // Entry i with its right child, as one run.
  void InsertAt(uint8_t* n, int p, const uint8_t* item) const {
    int c = Count(n);
    std::memmove(Entry(n, p + 1), Entry(n, p), size_t(c - p + 1) * es);
    std::memcpy(Entry(n, p), item, es);
    SetCount(n, c + 1);
  }
  void RemoveAt(uint8_t* n, int p) const {
    int c = Count(n);
    std::memmove(Entry(n, p), Entry(n, p + 1), size_t(c - p) * es);
    SetCount(n, c - 1);
  }
  void Append(uint8_t* n, const uint8_t* item) const { InsertAt(n, Count(n) + 1, item); }
};

Layout LayoutOf(const IndexState& s) {
  return Layout{s.header.entry_size, s.header.key_length, s.header.data_length, s.header.order};
}

// ---- the block cache ----

void WriteDirty(IndexState& s) {
  if (s.dirty.empty()) return;
  std::sort(s.dirty.begin(), s.dirty.end());
  s.dirty.erase(std::unique(s.dirty.begin(), s.dirty.end()), s.dirty.end());
  // Neighbouring blocks go out in one write.
  std::string run;
  int32_t run_start = 0, run_next = 0;
  auto flush_run = [&] {
    if (!run.empty()) s.file->WriteAt(int64_t(run_start - 1) * kBlock, run);
    run.clear();
  };
  for (int32_t b : s.dirty) {
    auto it = s.blocks.find(b);
    if (it == s.blocks.end()) continue;
    if (run.empty() || b != run_next) {
      flush_run();
      run_start = b;
    }
    run.append(reinterpret_cast<const char*>(it->second->bytes.data()), kBlock);
    it->second->dirty = false;
    run_next = b + 1;
  }
  flush_run();
  s.dirty.clear();
}

void MarkDirty(IndexState& s, int32_t block, IndexBlock& b) {
  if (!b.dirty) {
    b.dirty = true;
    s.dirty.push_back(block);
  }
}

bool ValidBlock(const IndexState& s, int32_t block) {
  return block >= 2 && block < s.header.next_unused;
}

IndexBlock& Load(IndexState& s, int32_t block) {
  if (!ValidBlock(s, block)) Damaged(1);
  if (size_t(block) < s.block_slots.size() && s.block_slots[size_t(block)])
    return *s.block_slots[size_t(block)];
  auto b = std::make_unique<IndexBlock>();
  std::string bytes = s.file->ReadAt(int64_t(block - 1) * kBlock, kBlock);
  std::memcpy(b->bytes.data(), bytes.data(), bytes.size());
  if (b->bytes[0] > 2 * s.header.order) Damaged(2);
  IndexBlock& ref = *b;
  s.blocks.emplace(block, std::move(b));
  if (size_t(block) >= s.block_slots.size()) s.block_slots.resize(size_t(block) * 2 + 16, nullptr);
  s.block_slots[size_t(block)] = &ref;
  // A block past the end of the file is an empty node, and is written as one.
  if (bytes.size() < size_t(kBlock)) MarkDirty(s, block, ref);
  return ref;
}

uint8_t* Read(IndexState& s, int32_t block) {
  return Load(s, block).bytes.data();
}

uint8_t* Write(IndexState& s, int32_t block) {
  IndexBlock& b = Load(s, block);
  MarkDirty(s, block, b);
  return b.bytes.data();
}

// ---- header ----

void WriteHeader(IndexState& s) {
  std::string block(kBlock, '\0');
  auto* p = reinterpret_cast<uint8_t*>(block.data());
  const IndexHeader& h = s.header;
  PutInt16(p + 0, int16_t(h.order));
  PutInt16(p + 2, int16_t(h.key_length));
  PutInt16(p + 4, int16_t(h.data_length));
  PutInt16(p + 6, int16_t(h.entry_size));
  p[8] = 'B';
  p[9] = 'T';
  PutInt32(p + 10, h.root);
  PutInt32(p + 14, h.next_unused);
  PutInt32(p + 18, h.free_head);
  PutUint16(p + 22, uint16_t(h.blocks_in_use));
  PutInt32(p + 24, h.key_count);
  PutUint32(p + 28, h.change_count);
  s.file->WriteAt(0, block);
}

// What this engine changed and has not written yet: without write-through
// the header and blocks reach the file only at the end.
bool Pending(const IndexState& s) {
  return s.header_changed || !s.dirty.empty();
}

// Writes this engine's changes: the dirty blocks, then the header with its
// change count raised, so that other nodes know their cached blocks are
// stale; the file is flushed. The caller holds the exclusive lock.
void WriteChanges(IndexState& s) {
  WriteDirty(s);
  ++s.header.change_count;
  WriteHeader(s);
  s.header_changed = false;
  s.file->Flush();
}

void CloseOpenFile(IndexState& s) {
  // A close with nothing pending writes nothing: the header in memory may
  // be older than the one another node wrote since.
  if (s.file && Pending(s)) {
    FileLock lock(*s.file, LockKind::kExclusive);
    WriteChanges(s);
  }
  s.file.reset();
  s.blocks.clear();
  s.block_slots.clear();
  s.dirty.clear();
  s.header_changed = false;
  s.IndexOpenName.clear();
  s.CursorLevel = 0;
}

// Reads and checks block 1. False when the file carries no "BT".
bool ReadHeader(File& file, IndexHeader& h) {
  std::string head = file.ReadAt(0, 32);
  if (head.size() < 28 || head[8] != 'B' || head[9] != 'T') return false;
  head.resize(32, '\0');
  const auto* p = reinterpret_cast<const uint8_t*>(head.data());
  h.order = GetInt16(p + 0);
  h.key_length = GetInt16(p + 2);
  h.data_length = GetInt16(p + 4);
  h.entry_size = GetInt16(p + 6);
  h.root = GetInt32(p + 10);
  h.next_unused = GetInt32(p + 14);
  h.free_head = GetInt32(p + 18);
  h.blocks_in_use = GetUint16(p + 22);
  h.key_count = GetInt32(p + 24);
  h.change_count = GetUint32(p + 28);
  int64_t file_blocks = (file.Length() + kBlock - 1) / kBlock;
  // A header whose numbers cannot describe this file would lead reads and
  // writes outside it. A fresh file has only block 1 and its empty root 2.
  bool sound = h.order >= 1 && h.order <= IndexState::kMaxOrder && h.key_length >= 0 &&
               h.data_length >= 0 && h.entry_size == h.key_length + h.data_length + 4 &&
               5 + 2 * h.order * h.entry_size <= kBlock && h.next_unused >= 3 &&
               h.next_unused <= file_blocks + 2 && h.root >= 2 && h.root < h.next_unused &&
               (h.free_head == 0 || (h.free_head >= 2 && h.free_head < h.next_unused)) &&
               h.key_count >= 0 &&
               // Every key sits in a node block, each of which holds at most 2N.
               int64_t(h.key_count) <= (int64_t(h.next_unused) - 2) * 2 * h.order;
  if (!sound) Damaged(3);
  return true;
}

// Opens the named file unless it is the one open. False when it is no index.
bool OpenNamed(IndexState& s, const DriveMap& drives, const std::string& file_name) {
  std::string name = UpperFileName(file_name);
  if (s.file && name == s.IndexOpenName) return true;
  CloseOpenFile(s);
  ResolvedPath path = drives.Resolve(name);
  if (path.is_null_device) return false;
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kRandom, kBlock);
  IndexHeader h;
  {
    FileLock lock(*file, LockKind::kShared);
    if (!ReadHeader(*file, h)) return false;
  }
  s.header = h;
  s.file = std::move(file);
  s.IndexOpenName = name;
  s.CursorLevel = 0;
  return true;
}

// Called under the file's lock while write-through is on: another node may
// have changed the file since this one last looked. Every change raises
// the header's change count, so a header as this engine last saw it means
// its cached blocks are still the file's; any other means none of them is
// trusted. The cursor keeps its path.
void Reload(IndexState& s) {
  if (Pending(s)) return;  // this engine's own changes are the newer ones
  IndexHeader h;
  if (!ReadHeader(*s.file, h)) Damaged(13);
  if (h == s.header) return;
  s.header = h;
  s.blocks.clear();
  s.block_slots.clear();
}

// ---- allocation ----

int32_t Allocate(IndexState& s) {
  int32_t block;
  if (s.header.free_head != 0) {
    block = s.header.free_head;
    int32_t next = GetInt32(Read(s, block) + 1);
    if (next != 0 && !ValidBlock(s, next)) Damaged(4);
    s.header.free_head = next;
  } else {
    if (s.header.next_unused == INT32_MAX) throw RunError{6, kSite + 5};
    block = s.header.next_unused++;
  }
  ++s.header.blocks_in_use;
  std::memset(Write(s, block), 0, kBlock);
  return block;
}

void Free(IndexState& s, int32_t block) {
  uint8_t* n = Write(s, block);
  n[0] = 0;
  PutInt32(n + 1, s.header.free_head);
  s.header.free_head = block;
  --s.header.blocks_in_use;
}

// ---- cursor ----

void Descend(int& level) {
  if (++level > IndexState::kMaxLevels) Damaged(6);  // a cycle, or no tree at all
}

// Stays when the recorded index is within its node's entries, else goes up
// until one is; no position when even the root has none.
bool Settle(IndexState& s) {
  const Layout L = LayoutOf(s);
  while (s.CursorLevel >= 1) {
    const CursorStep& step = s.CursorPath[size_t(s.CursorLevel)];
    const uint8_t* n = Read(s, step.block);
    if (step.index >= 1 && step.index <= L.Count(n)) return true;
    --s.CursorLevel;
  }
  return false;
}

bool Next(IndexState& s) {
  const Layout L = LayoutOf(s);
  int level;
  int32_t block;
  int index;
  if (s.CursorLevel == 0) {
    level = 1, block = s.header.root, index = 1;
  } else {
    level = s.CursorLevel;
    block = s.CursorPath[size_t(level)].block;
    index = s.CursorPath[size_t(level)].index + 1;
  }
  const uint8_t* n = Read(s, block);
  index = std::clamp(index, 1, L.Count(n) + 1);
  for (int32_t child; (child = L.Child(n, index - 1)) != 0;) {
    s.CursorPath[size_t(level)] = {block, index};
    Descend(level);
    block = child, index = 1;
    n = Read(s, block);
  }
  s.CursorPath[size_t(level)] = {block, index};
  for (;;) {
    if (index <= L.Count(n)) {
      s.CursorLevel = level;
      return true;
    }
    if (level == 1) {
      s.CursorLevel = 0;
      return false;
    }
    --level;
    block = s.CursorPath[size_t(level)].block;
    index = s.CursorPath[size_t(level)].index;
    n = Read(s, block);
  }
}

// Moves from the recorded position on `level` to the entry before it.
bool StepBack(IndexState& s, int level) {
  for (;;) {
    CursorStep& step = s.CursorPath[size_t(level)];
    if (step.index > 1) {
      --step.index;
      s.CursorLevel = level;
      return true;
    }
    if (level == 1) {
      s.CursorLevel = 0;
      return false;
    }
    --level;
  }
}

bool Previous(IndexState& s) {
  const Layout L = LayoutOf(s);
  int level;
  int32_t block;
  int index;
  const uint8_t* n;
  if (s.CursorLevel == 0) {
    level = 1, block = s.header.root;
    n = Read(s, block);
    index = L.Count(n) + 1;
  } else {
    level = s.CursorLevel;
    block = s.CursorPath[size_t(level)].block;
    n = Read(s, block);
    index = std::clamp(s.CursorPath[size_t(level)].index, 1, L.Count(n) + 1);
  }
  for (;;) {
    s.CursorPath[size_t(level)] = {block, index};
    int32_t child = L.Child(n, index - 1);
    if (child == 0) break;
    Descend(level);
    block = child;
    n = Read(s, block);
    index = L.Count(n) + 1;
  }
  return StepBack(s, level);
}

// ---- search ----

// Mode 0 (S, D) settles on the first equal key or the first larger one;
// mode 1 (U) and mode -1 (A) leave the leaf position for an insertion, -1
// after every equal key so that equal keys stay in the order they came.
bool Search(IndexState& s, const std::string& key, int mode) {
  const Layout L = LayoutOf(s);
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  int level = 1;
  int32_t block = s.header.root;
  bool found = false;
  for (;;) {
    const uint8_t* n = Read(s, block);
    int lo = 1, hi = L.Count(n);
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = std::memcmp(k, L.Entry(n, mid), size_t(L.kl));
      if (c <= 0 && !(mode == -1 && c == 0))
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    s.CursorPath[size_t(level)] = {block, lo};
    s.CursorLevel = level;
    if (lo <= L.Count(n) && std::memcmp(k, L.Entry(n, lo), size_t(L.kl)) == 0) {
      found = true;
      if (L.Child(n, 0) == 0) return true;
    }
    int32_t child = L.Child(n, lo - 1);
    if (child == 0) break;
    Descend(level);
    block = child;
  }
  if (found) return Settle(s);
  if (mode == 0) Settle(s);
  return false;
}

// ---- insertion ----

// `place_cursor` false leaves the cursor wherever the split left it, for
// the bulk add, which ends without a position anyway.
void Insert(IndexState& s, const std::string& key, const std::string& data,
            bool place_cursor = true) {
  const Layout L = LayoutOf(s);
  const int two_n = 2 * L.order;
  int level = s.CursorLevel;
  // The count must be able to take one more before the tree changes.
  if (s.header.key_count == INT32_MAX) throw RunError{6, kSite + 14};
  {
    // A tree that would grow past the cursor's levels is refused before it changes.
    int full = level;
    while (full >= 1 && L.Count(Read(s, s.CursorPath[size_t(full)].block)) == two_n) --full;
    if (full == 0 && level == IndexState::kMaxLevels) throw RunError{9, kSite + 7};
  }
  uint8_t item[kBlock];
  std::memcpy(item, key.data(), size_t(L.kl));
  std::memcpy(item + L.kl, data.data(), size_t(L.dl));
  PutInt32(item + L.kl + L.dl, 0);
  int32_t left = 0;
  bool split = false;
  for (;;) {
    int32_t block = s.CursorPath[size_t(level)].block;
    int p = s.CursorPath[size_t(level)].index;
    uint8_t* n = Write(s, block);
    if (L.Count(n) < two_n) {
      L.InsertAt(n, p, item);
      L.SetChild(n, p - 1, left);
      assert(L.Count(n) <= two_n);
      break;
    }
    // Split the 2N + 1 items: 1..N left, N + 1 moves up, N + 2..2N + 1 right.
    uint8_t all[2 * kBlock];
    std::memcpy(all, n, kBlock);
    L.InsertAt(all, p, item);
    L.SetChild(all, p - 1, left);
    uint8_t moving[kBlock];
    std::memcpy(moving, L.Entry(all, L.order + 1), size_t(L.es));
    int32_t fresh = Allocate(s);
    n = Write(s, block);
    uint8_t* f = Write(s, fresh);
    // The block the parent already points to keeps the half the new item went to.
    uint8_t* left_node = p <= L.order + 1 ? n : f;
    uint8_t* right_node = p <= L.order + 1 ? f : n;
    int32_t left_block = p <= L.order + 1 ? block : fresh;
    int32_t right_block = p <= L.order + 1 ? fresh : block;
    std::memset(left_node, 0, kBlock);
    std::memset(right_node, 0, kBlock);
    std::memcpy(left_node + 1, all + 1, 4 + size_t(L.order) * L.es);
    L.SetCount(left_node, L.order);
    PutInt32(right_node + 1, GetInt32(moving + L.kl + L.dl));
    std::memcpy(L.Entry(right_node, 1), L.Entry(all, L.order + 2), size_t(L.order) * L.es);
    L.SetCount(right_node, L.order);
    PutInt32(moving + L.kl + L.dl, right_block);
    std::memcpy(item, moving, size_t(L.es));
    left = left_block;
    split = true;
    if (level == 1) {
      int32_t root = Allocate(s);
      uint8_t* r = Write(s, root);
      PutInt32(r + 1, left);
      L.InsertAt(r, 1, item);
      s.header.root = root;
      break;
    }
    --level;
  }
  ++s.header.key_count;
  if (split && place_cursor) {
    // The path no longer leads to the new entry: find it again, the last of its key.
    Search(s, key, -1);
    StepBack(s, s.CursorLevel);
  }
}

// ---- deletion ----

// Repairs nodes left with fewer than N entries, from `level` up.
void Repair(IndexState& s, int level) {
  const Layout L = LayoutOf(s);
  const int order = L.order;
  while (level > 1) {
    int32_t node_block = s.CursorPath[size_t(level)].block;
    // Work on copies, so that a damaged file whose neighbours alias each
    // other yields a damaged tree and never a write outside a block.
    uint8_t node[2 * kBlock] = {}, parent[2 * kBlock] = {}, other[2 * kBlock] = {};
    std::memcpy(node, Read(s, node_block), kBlock);
    if (L.Count(node) >= order) return;
    int32_t parent_block = s.CursorPath[size_t(level - 1)].block;
    std::memcpy(parent, Read(s, parent_block), kBlock);
    int j = s.CursorPath[size_t(level - 1)].index;  // node is child(j - 1) of parent
    if (j < 1 || j > L.Count(parent) + 1) Damaged(8);
    uint8_t entry[kBlock];
    if (j <= L.Count(parent)) {
      int32_t right_block = L.Child(parent, j);
      std::memcpy(other, Read(s, right_block), kBlock);
      int k = (L.Count(other) - order + 1) / 2;
      std::memcpy(entry, L.Entry(parent, j), size_t(L.es));
      PutInt32(entry + L.kl + L.dl, L.Child(other, 0));
      L.Append(node, entry);
      if (k > 0) {
        for (int i = 1; i < k; ++i) L.Append(node, L.Entry(other, i));
        std::memcpy(L.Entry(parent, j), L.Entry(other, k), size_t(L.kl + L.dl));
        L.SetChild(other, 0, L.Child(other, k));
        int rest = L.Count(other) - k;
        std::memmove(L.Entry(other, 1), L.Entry(other, k + 1), size_t(rest) * L.es);
        L.SetCount(other, rest);
        // Whatever the counts read, a lender keeps N and no node passes 2N.
        assert(L.Count(other) >= order && L.Count(node) <= 2 * order);
        std::memcpy(Write(s, right_block), other, kBlock);
        std::memcpy(Write(s, node_block), node, kBlock);
        std::memcpy(Write(s, parent_block), parent, kBlock);
        return;
      }
      for (int i = 1; i <= L.Count(other); ++i) L.Append(node, L.Entry(other, i));
      assert(L.Count(node) <= 2 * order);  // a merge takes only a sibling of at most N
      std::memcpy(Write(s, node_block), node, kBlock);
      Free(s, right_block);
      L.RemoveAt(parent, j);
    } else {
      if (j < 2) Damaged(11);  // a parent without entries below the root
      int32_t left_block = L.Child(parent, j - 2);
      std::memcpy(other, Read(s, left_block), kBlock);
      int count = L.Count(other);
      int k = (count - order + 1) / 2;
      std::memcpy(entry, L.Entry(parent, j - 1), size_t(L.es));
      PutInt32(entry + L.kl + L.dl, L.Child(node, 0));
      if (k > 0) {
        int mine = L.Count(node);
        std::memmove(L.Entry(node, k + 1), L.Entry(node, 1), size_t(mine) * L.es);
        std::memcpy(L.Entry(node, 1), L.Entry(other, count - k + 2), size_t(k - 1) * L.es);
        std::memcpy(L.Entry(node, k), entry, size_t(L.es));
        L.SetCount(node, mine + k);
        std::memcpy(L.Entry(parent, j - 1), L.Entry(other, count - k + 1), size_t(L.kl + L.dl));
        L.SetChild(node, 0, L.Child(other, count - k + 1));
        L.SetCount(other, count - k);
        assert(L.Count(other) >= order && L.Count(node) <= 2 * order);
        std::memcpy(Write(s, left_block), other, kBlock);
        std::memcpy(Write(s, node_block), node, kBlock);
        std::memcpy(Write(s, parent_block), parent, kBlock);
        return;
      }
      // The node's block receives L's entries, the parent's entry, then its own.
      L.Append(other, entry);
      for (int i = 1; i <= L.Count(node); ++i) L.Append(other, L.Entry(node, i));
      assert(L.Count(other) <= 2 * order);
      std::memcpy(Write(s, node_block), other, kBlock);
      Free(s, left_block);
      L.RemoveAt(parent, j - 1);
      L.SetChild(parent, j - 2, node_block);
    }
    std::memcpy(Write(s, parent_block), parent, kBlock);
    bool parent_is_root = level - 1 == 1;
    if (parent_is_root && L.Count(parent) == 0) {
      s.header.root = node_block;
      Free(s, parent_block);
      return;
    }
    if (L.Count(parent) >= order || parent_is_root) return;
    --level;
  }
}

void DeleteCurrent(IndexState& s) {
  const Layout L = LayoutOf(s);
  int level = s.CursorLevel;
  int32_t block = s.CursorPath[size_t(level)].block;
  int i = s.CursorPath[size_t(level)].index;
  if (L.Child(Read(s, block), i) != 0) {
    // An inner entry is replaced by its successor, which is deleted from its leaf.
    if (!Next(s)) Damaged(9);
    const CursorStep& leaf = s.CursorPath[size_t(s.CursorLevel)];
    uint8_t copy[kBlock];
    std::memcpy(copy, L.Entry(Read(s, leaf.block), leaf.index), size_t(L.kl + L.dl));
    std::memcpy(L.Entry(Write(s, block), i), copy, size_t(L.kl + L.dl));
    level = s.CursorLevel;
    block = s.CursorPath[size_t(level)].block;
    i = s.CursorPath[size_t(level)].index;
  }
  L.RemoveAt(Write(s, block), i);
  Repair(s, level);
  --s.header.key_count;
}

bool Delete(IndexState& s, const std::string& key, const std::string& data) {
  const Layout L = LayoutOf(s);
  Search(s, key, 0);
  // No tree in this file can hold more entries than its blocks have room for.
  int64_t limit = int64_t(s.header.next_unused) * 2 * L.order;
  for (int64_t before = 0; s.CursorLevel != 0; ++before) {
    const CursorStep& step = s.CursorPath[size_t(s.CursorLevel)];
    const uint8_t* e = L.Entry(Read(s, step.block), step.index);
    if (std::memcmp(e, key.data(), size_t(L.kl)) != 0) return false;
    if (std::memcmp(e + L.kl, data.data(), size_t(L.dl)) == 0) {
      DeleteCurrent(s);
      // The cursor is left on the entry that followed the deleted one.
      Search(s, key, 0);
      for (int64_t m = 0; m < before && s.CursorLevel != 0; ++m) Next(s);
      return true;
    }
    if (before > limit) Damaged(10);
    Next(s);
  }
  return false;
}

IndexResult Current(IndexState& s, bool ok) {
  IndexResult r;
  r.ok = ok;
  if (!s.file || s.CursorLevel == 0) {
    s.CursorIndex = 0;
    return r;
  }
  const Layout L = LayoutOf(s);
  const CursorStep& step = s.CursorPath[size_t(s.CursorLevel)];
  s.CursorIndex = step.index;
  const uint8_t* n = Read(s, step.block);
  if (step.index < 1 || step.index > L.Count(n)) return r;
  const auto* e = reinterpret_cast<const char*>(L.Entry(n, step.index));
  r.key.assign(e, size_t(L.kl));
  r.data.assign(e + L.kl, size_t(L.dl));
  return r;
}

IndexResult Create(IndexState& s, const DriveMap& drives, const std::string& file_name,
                   const std::string& key, const std::string& data) {
  CloseOpenFile(s);
  int order = int(1019 / (key.size() + data.size() + 4)) / 2;
  if (order < 1) return IndexResult{};
  order = std::min(order, IndexState::kMaxOrder);
  ResolvedPath path = drives.Resolve(UpperFileName(file_name));
  IndexState fresh;
  fresh.header = IndexHeader{
      order, int(key.size()), int(data.size()), int(key.size() + data.size() + 4), 2, 3, 0, 1, 0};
  fresh.file = File::Open(path.host, FileMode::kOutput);
  WriteHeader(fresh);
  fresh.file.reset();
  IndexResult r;
  r.ok = true;
  return r;
}

}  // namespace

void CloseIndex(IndexState& index) {
  CloseOpenFile(index);
}

namespace {

// ---- the build into an empty index ----
//
// Adding entries one by one in a given order gives a tree whose shape
// depends on that order. Keys compare as their ranks in the sorted entries
// do: equal keys rank in the order added, and an addition goes after every
// equal key already there. So the additions are played first on a tree of
// ranks, with the same splits and the same block allocated at each step; a
// walk of that tree in key order then meets the ranks in order, and the
// sorted entries fill the blocks as they are met.
//
// A leaf's keys are the ranks added so far that lie between the two
// separators around it, so a leaf needs no list of its own: one bit per
// rank says which are in, and a table by rank names the leaf whose span
// holds it. An addition is then a look in that table (which can be asked
// for well ahead, as the order of the additions is known) and a count
// raised; only a split reads the leaf's ranks back from the bits. Inner
// nodes keep their ranks and children as the blocks will.

// Nodes of one kind in chunks that never move, so a node stays where it is
// while others are made.
class NodePool {
 public:
  explicit NodePool(size_t words) : words_(words) {}
  uint32_t New() {
    if (used_ % kPerChunk == 0) chunks_.emplace_back(kPerChunk * words_ * sizeof(uint32_t));
    return used_++;
  }
  uint32_t* At(uint32_t id) {
    return reinterpret_cast<uint32_t*>(chunks_[id / kPerChunk].data()) +
           size_t(id % kPerChunk) * words_;
  }

 private:
  static constexpr uint32_t kPerChunk = 1024;
  size_t words_;
  uint32_t used_ = 0;
  std::vector<PageBuffer> chunks_;
};

class RankTree {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Inserting the ranks 0..count - 1, each once, in any order.
  RankTree(int order, uint32_t count)
      : order_(order),
        two_n_(2 * order),
        inners_(1 + size_t(two_n_) + size_t(two_n_) + 1),
        owner_pages_(size_t(count) * sizeof(uint32_t)),
        bit_pages_((size_t(count) / 64 + 1) * sizeof(uint64_t)),
        owner_(reinterpret_cast<uint32_t*>(owner_pages_.data())),
        bits_(reinterpret_cast<uint64_t*>(bit_pages_.data())) {
    // The empty root a created index has: leaf 0, whose span is every rank,
    // which is what the table of owners says while its pages are zeros.
    leaves_.push_back({0, UINT32_MAX, 0});
    spans_.push_back({0, count, kNone, 2});
  }

  struct Root {
    uint32_t id;
    bool leaf;
  };
  Root root() const { return {root_, height_ == 1}; }
  int32_t RootBlock() const { return height_ == 1 ? LeafBlock(root_) : InnerBlock(root_); }
  int32_t next_unused() const { return next_unused_; }
  int32_t blocks_in_use() const { return blocks_in_use_; }

  size_t leaves() const { return leaves_.size(); }
  size_t inners() const { return inner_places_.size(); }
  uint32_t LeafCount(uint32_t leaf) const { return leaves_[leaf].count; }
  // Once every rank is in, a leaf holds the ranks from its first to its last.
  uint32_t LeafFirst(uint32_t leaf) const { return leaves_[leaf].first; }
  int32_t LeafBlock(uint32_t leaf) const { return spans_[leaf].block; }
  // An inner node: its count, then ranks 1..2N, then children 0..2N.
  uint32_t* Inner(uint32_t id) { return inners_.At(id); }
  uint32_t* Children(uint32_t* node) { return node + 1 + two_n_; }
  int32_t InnerBlock(uint32_t id) const { return inner_places_[id].block; }
  bool LeafChildren(uint32_t id) const { return inner_places_[id].leaf_children; }

  // Asks for what adding `rank` will read: first its owner, a few
  // additions later the leaf and the bit.
  void PrefetchOwner(uint32_t rank) const { __builtin_prefetch(owner_ + rank); }
  void PrefetchLeaf(uint32_t rank) const {
    __builtin_prefetch(&leaves_[owner_[rank]], 1);
    __builtin_prefetch(bits_ + rank / 64, 1);
  }

  // The owners and bits are only for adding.
  void DoneAdding() {
    owner_pages_ = PageBuffer();
    bit_pages_ = PageBuffer();
  }

  // What Search with mode -1 and Insert do for a key of this rank.
  void Insert(uint32_t rank) {
    const uint32_t id = owner_[rank];
    Leaf& leaf = leaves_[id];
    if (int(leaf.count) < two_n_) {
      bits_[rank / 64] |= uint64_t(1) << (rank % 64);
      ++leaf.count;
      leaf.first = std::min(leaf.first, rank);
      leaf.last = std::max(leaf.last, rank);
      return;
    }
    Split(id, rank);
  }

 private:
  struct Leaf {
    uint32_t count, first, last;  // the least and greatest rank it holds
  };
  struct Span {
    uint32_t start, end;  // the ranks from start to before end belong here
    uint32_t parent;
    int32_t block;
  };
  struct InnerPlace {
    uint32_t parent;
    int32_t block;
    bool leaf_children;
  };

  int32_t Allocate() {
    if (next_unused_ == INT32_MAX) throw RunError{6, kSite + 19};
    ++blocks_in_use_;
    return next_unused_++;
  }

  void SetParent(uint32_t child, bool leaf, uint32_t parent) {
    (leaf ? spans_[child].parent : inner_places_[child].parent) = parent;
  }

  // A full leaf takes one more: its 2N + 1 ranks, 1..N stay left, N + 1
  // moves up, N + 2..2N + 1 go right. The block the parent already points
  // to keeps the half the new rank went to.
  void Split(uint32_t id, uint32_t rank) {
    if (height_ == IndexState::kMaxLevels) {
      // A tree that would grow past the cursor's levels is refused, as A refuses it.
      uint32_t up = spans_[id].parent;
      while (up != kNone && int(Inner(up)[0]) == two_n_) up = inner_places_[up].parent;
      if (up == kNone) throw RunError{9, kSite + 20};
    }
    bits_[rank / 64] |= uint64_t(1) << (rank % 64);
    uint32_t ranks[2 * IndexState::kMaxOrder + 2];
    int p = 0, got = 0;
    const uint32_t from = std::min(leaves_[id].first, rank), to = std::max(leaves_[id].last, rank);
    for (uint32_t w = from / 64; w <= to / 64 && got <= two_n_; ++w) {
      uint64_t word = bits_[w];
      if (w == from / 64) word &= ~uint64_t(0) << (from % 64);
      while (word && got <= two_n_) {
        const uint32_t r = w * 64 + uint32_t(__builtin_ctzll(word));
        word &= word - 1;
        ranks[++got] = r;
        if (r == rank) p = got;
      }
    }
    if (got != two_n_ + 1 || p == 0) Damaged(22);  // the bits lost a rank
    const size_t n_order = size_t(order_);
    const uint32_t middle = ranks[n_order + 1];
    const int32_t fresh = Allocate();
    const bool keep_left = size_t(p) <= n_order + 1;
    const Span span = spans_[id];
    const int32_t left_block = keep_left ? span.block : fresh;
    const int32_t right_block = keep_left ? fresh : span.block;
    // The new leaf takes the shorter span, so that fewer owners change.
    const uint32_t other = uint32_t(leaves_.size());
    const bool other_left = middle - span.start <= span.end - middle - 1;
    const uint32_t left = other_left ? other : id, right = other_left ? id : other;
    leaves_.push_back({});
    spans_.push_back({});
    leaves_[left] = {uint32_t(order_), ranks[1], ranks[n_order]};
    spans_[left] = {span.start, middle, span.parent, left_block};
    leaves_[right] = {uint32_t(order_), ranks[n_order + 2], ranks[2 * n_order + 1]};
    spans_[right] = {middle + 1, span.end, span.parent, right_block};
    const Span& moved = spans_[other];
    std::fill(owner_ + moved.start, owner_ + moved.end, other);
    Promote(middle, left, right, span.parent, true);
  }

  // Puts `item` with its children into `node` (a new root when kNone),
  // splitting up the tree as far as it has to.
  void Promote(uint32_t item, uint32_t left, uint32_t right, uint32_t node, bool leaf_children) {
    const size_t n_order = size_t(order_);
    for (;;) {
      if (node == kNone) {
        const uint32_t id = inners_.New();
        inner_places_.push_back({kNone, Allocate(), leaf_children});
        uint32_t* rn = Inner(id);
        rn[0] = 1;
        rn[1] = item;
        Children(rn)[0] = left;
        Children(rn)[1] = right;
        SetParent(left, leaf_children, id);
        SetParent(right, leaf_children, id);
        root_ = id;
        ++height_;
        return;
      }
      uint32_t* n = Inner(node);
      const int c = int(n[0]);
      int p = 1;
      for (int i = 1; i <= c; ++i) p += n[i] < item;
      if (c < two_n_) {
        std::memmove(n + p + 1, n + p, size_t(c - p + 1) * 4);
        n[p] = item;
        uint32_t* ch = Children(n);
        std::memmove(ch + p + 1, ch + p, size_t(c - p + 1) * 4);
        ch[p] = right;
        ch[p - 1] = left;
        n[0] = uint32_t(c + 1);
        SetParent(left, leaf_children, node);
        SetParent(right, leaf_children, node);
        return;
      }
      uint32_t ranks[2 * IndexState::kMaxOrder + 2];
      uint32_t kids[2 * IndexState::kMaxOrder + 2];
      std::memcpy(ranks + 1, n + 1, size_t(p - 1) * 4);
      ranks[p] = item;
      std::memcpy(ranks + p + 1, n + p, size_t(c - p + 1) * 4);
      uint32_t* ch = Children(n);
      std::memcpy(kids, ch, size_t(p) * 4);
      kids[p] = right;
      std::memcpy(kids + p + 1, ch + p, size_t(c - p + 1) * 4);
      kids[p - 1] = left;
      const uint32_t fresh = inners_.New();
      const InnerPlace place = inner_places_[node];
      inner_places_.push_back({place.parent, Allocate(), place.leaf_children});
      const bool keep_left = size_t(p) <= n_order + 1;
      const uint32_t l_id = keep_left ? node : fresh, r_id = keep_left ? fresh : node;
      uint32_t* l = Inner(l_id);
      uint32_t* r = Inner(r_id);
      l[0] = r[0] = uint32_t(order_);
      std::memcpy(l + 1, ranks + 1, n_order * 4);
      std::memcpy(r + 1, ranks + n_order + 2, n_order * 4);
      std::memcpy(Children(l), kids, (n_order + 1) * 4);
      std::memcpy(Children(r), kids + n_order + 1, (n_order + 1) * 4);
      for (size_t i = 0; i <= n_order; ++i) {
        SetParent(Children(l)[i], leaf_children, l_id);
        SetParent(Children(r)[i], leaf_children, r_id);
      }
      item = ranks[n_order + 1];
      left = l_id;
      right = r_id;
      node = place.parent;
      leaf_children = false;
    }
  }

  int order_, two_n_;
  NodePool inners_;
  std::vector<InnerPlace> inner_places_;
  std::vector<Leaf> leaves_;
  std::vector<Span> spans_;
  PageBuffer owner_pages_, bit_pages_;
  uint32_t* owner_;  // by rank: the leaf whose span holds it
  uint64_t* bits_;   // by rank: added so far
  uint32_t root_ = 0;
  int height_ = 1;  // levels, the leaves' included
  int32_t next_unused_ = 3, blocks_in_use_ = 1;
};

// Finished blocks, written in order of their numbers so that neighbours
// go out in one write.
class BlockWriter {
 public:
  BlockWriter(File& file, size_t capacity)
      : file_(file), capacity_(std::max<size_t>(capacity, 1)), images_(capacity_ * kBlock) {}
  void Put(int32_t block, const uint8_t* image) {
    std::memcpy(images_.data() + numbers_.size() * kBlock, image, kBlock);
    numbers_.push_back(block);
    if (numbers_.size() == capacity_) Flush();
  }
  void Flush() {
    std::vector<uint32_t> order(numbers_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return numbers_[a] < numbers_[b]; });
    std::string run;
    int32_t run_start = 0;
    auto write_run = [&] {
      if (!run.empty()) file_.WriteAt(int64_t(run_start - 1) * kBlock, run);
      run.clear();
    };
    for (uint32_t i : order) {
      int32_t b = numbers_[i];
      if (run.empty() || b != run_start + int32_t(run.size() / kBlock) || run.size() >= kWriteRun) {
        write_run();
        run_start = b;
      }
      run.append(images_.data() + size_t(i) * kBlock, kBlock);
    }
    write_run();
    numbers_.clear();
  }

 private:
  static constexpr size_t kWriteRun = size_t(1) << 20;
  File& file_;
  size_t capacity_;
  std::vector<int32_t> numbers_;
  PageBuffer images_;
};

constexpr size_t kWriterBytes = size_t(4) << 20;

const char* NextEntry(ExternalSort::Reader& sorted) {
  const char* entry = sorted.Next();
  if (!entry) Damaged(15);  // fewer entries than the tree was played with
  return entry;
}

// Fills the block of a node and those below it from the sorted entries.
void FillBlocks(RankTree& tree, uint32_t id, bool leaf, const Layout& L,
                ExternalSort::Reader& sorted, BlockWriter& writer) {
  uint8_t image[kBlock] = {};
  const size_t item = size_t(L.kl + L.dl);
  if (leaf) {
    const int count = int(tree.LeafCount(id));
    image[0] = uint8_t(count);
    for (int i = 1; i <= count; ++i) std::memcpy(L.Entry(image, i), NextEntry(sorted), item);
    writer.Put(tree.LeafBlock(id), image);
    return;
  }
  uint32_t* n = tree.Inner(id);
  const uint32_t* children = tree.Children(n);
  const int count = int(n[0]);
  const bool leaves = tree.LeafChildren(id);
  image[0] = uint8_t(count);
  for (int i = 0; i <= count; ++i) {
    const uint32_t child = children[i];
    L.SetChild(image, i, leaves ? tree.LeafBlock(child) : tree.InnerBlock(child));
    FillBlocks(tree, child, leaves, L, sorted, writer);
    if (i == count) break;
    std::memcpy(L.Entry(image, i + 1), NextEntry(sorted), item);
  }
  writer.Put(tree.InnerBlock(id), image);
}

// With every sorted entry in memory the blocks are made in the order of
// their numbers, straight into the buffer that is written: a leaf's entries
// are the sorted ones from its first rank on, an inner node's those of its
// ranks.
void FillInBlockOrder(RankTree& tree, const Layout& L, const ExternalSort& sorted, File& file) {
  const int32_t end = tree.next_unused();
  // By block number: the node's place << 1, 1 for a leaf.
  std::vector<uint32_t> node_of(size_t(end), 0);
  for (uint32_t id = 0; id < tree.leaves(); ++id) node_of[size_t(tree.LeafBlock(id))] = id << 1 | 1;
  for (uint32_t id = 0; id < tree.inners(); ++id) node_of[size_t(tree.InnerBlock(id))] = id << 1;
  const size_t item = size_t(L.kl + L.dl);
  const size_t window = kWriterBytes / kBlock;
  PageBuffer images(window * kBlock);
  // Unless the sorter has put them in key order, the records of a leaf lie
  // all over the load: those of the next leaf are asked for while this one
  // is made.
  auto prefetch = [&](int32_t block) {
    if (block >= end || sorted.InKeyOrder()) return;
    const uint32_t v = node_of[size_t(block)];
    if (!(v & 1)) return;
    const uint32_t first = tree.LeafFirst(v >> 1), count = tree.LeafCount(v >> 1);
    for (uint32_t i = 0; i < count; ++i) __builtin_prefetch(sorted.InMemory(first + i));
  };
  prefetch(2);
  for (int32_t start = 2; start < end; start += int32_t(window)) {
    const int32_t stop = std::min<int32_t>(end, start + int32_t(window));
    std::memset(images.data(), 0, size_t(stop - start) * kBlock);
    for (int32_t b = start; b < stop; ++b) {
      prefetch(b + 1);
      auto* image = reinterpret_cast<uint8_t*>(images.data()) + size_t(b - start) * kBlock;
      const uint32_t v = node_of[size_t(b)];
      if (v & 1) {
        const uint32_t first = tree.LeafFirst(v >> 1), count = tree.LeafCount(v >> 1);
        image[0] = uint8_t(count);
        for (uint32_t i = 0; i < count; ++i)
          std::memcpy(L.Entry(image, int(i) + 1), sorted.InMemory(first + i), item);
        continue;
      }
      const uint32_t id = v >> 1;
      const uint32_t* n = tree.Inner(id);
      const uint32_t* children = tree.Children(tree.Inner(id));
      const bool leaves = tree.LeafChildren(id);
      const int count = int(n[0]);
      image[0] = uint8_t(count);
      for (int i = 0; i <= count; ++i) {
        L.SetChild(image, i, leaves ? tree.LeafBlock(children[i]) : tree.InnerBlock(children[i]));
        if (i < count) std::memcpy(L.Entry(image, i + 1), sorted.InMemory(n[i + 1]), item);
      }
    }
    file.WriteAt(int64_t(start - 1) * kBlock,
                 std::string_view(images.data(), size_t(stop - start) * kBlock));
  }
}

// An index as C leaves it: no entries, nothing allocated, nothing freed.
bool Empty(IndexState& s) {
  const IndexHeader& h = s.header;
  return h.key_count == 0 && h.root == 2 && h.next_unused == 3 && h.free_head == 0 &&
         LayoutOf(s).Count(Read(s, 2)) == 0;
}

void BuildEmpty(IndexState& s, IndexEntries& entries) {
  const Layout L = LayoutOf(s);
  const uint64_t count = entries.size();
  if (count > uint64_t(INT32_MAX)) throw RunError{6, kSite + 21};
  const uint64_t stretch = std::max<uint64_t>(entries.rank_stretch, 1);
  RankTree tree(L.order, uint32_t(count));
  {
    // Each entry's rank, put back into the order of adding a stretch at a
    // time; a stretch beyond the first waits in a temporary file.
    const uint64_t stretches = (count + stretch - 1) / stretch;
    PageBuffer rank_pages;
    uint32_t* ranks = nullptr;
    std::vector<std::unique_ptr<File>> files;
    std::vector<std::string> pending;
    std::vector<int64_t> lengths;
    ExternalSort::Reader reader = entries.sorted.Read(false);
    if (stretches <= 1) {
      rank_pages = PageBuffer(size_t(count) * sizeof(uint32_t));
      ranks = reinterpret_cast<uint32_t*>(rank_pages.data());
      uint64_t ordinal = 0;
      for (uint32_t rank = 0; reader.Next(&ordinal); ++rank) ranks[size_t(ordinal)] = rank;
    } else {
      const std::string& directory = entries.sorted.directory();
      files.resize(size_t(stretches));
      pending.resize(size_t(stretches));
      lengths.resize(size_t(stretches), 0);
      for (auto& f : files) f = File::OpenTemporary(directory);
      uint64_t ordinal = 0;
      char pair[8];
      for (uint32_t rank = 0; reader.Next(&ordinal); ++rank) {
        size_t j = size_t(ordinal / stretch);
        PutUint32(pair, uint32_t(ordinal % stretch));
        PutUint32(pair + 4, rank);
        pending[j].append(pair, 8);
        if (pending[j].size() >= (size_t(64) << 10)) {
          files[j]->WriteAt(lengths[j], pending[j]);
          lengths[j] += int64_t(pending[j].size());
          pending[j].clear();
        }
      }
      for (size_t j = 0; j < files.size(); ++j) {
        files[j]->WriteAt(lengths[j], pending[j]);
        lengths[j] += int64_t(pending[j].size());
      }
      pending = {};
    }
    for (uint64_t j = 0; j < stretches; ++j) {
      const uint64_t first = j * stretch;
      const uint64_t here = std::min(stretch, count - first);
      if (stretches > 1) {
        rank_pages = PageBuffer();
        rank_pages = PageBuffer(size_t(here) * sizeof(uint32_t));
        ranks = reinterpret_cast<uint32_t*>(rank_pages.data());
        for (int64_t at = 0; at < lengths[size_t(j)];) {
          std::string chunk = files[size_t(j)]->ReadAt(at, size_t(1) << 20);
          if (chunk.empty() || chunk.size() % 8 != 0) Damaged(16);
          for (size_t k = 0; k < chunk.size(); k += 8) {
            uint32_t place = GetUint32(chunk.data() + k);
            if (place >= here) Damaged(18);
            ranks[place] = GetUint32(chunk.data() + k + 4);
          }
          at += int64_t(chunk.size());
        }
        files[size_t(j)].reset();
      }
      // The owners are asked for far ahead, the leaves nearer.
      constexpr uint64_t kOwnerAhead = 24, kLeafAhead = 8;
      for (uint64_t i = 0; i < here; ++i) {
        if (i + kOwnerAhead < here) tree.PrefetchOwner(ranks[i + kOwnerAhead]);
        if (i + kLeafAhead < here) tree.PrefetchLeaf(ranks[i + kLeafAhead]);
        tree.Insert(ranks[i]);
      }
    }
  }
  // Every block from 2 on is in the tree; each is written once.
  s.blocks.clear();
  s.block_slots.clear();
  s.dirty.clear();
  tree.DoneAdding();
  if (entries.sorted.runs() == 0) {
    FillInBlockOrder(tree, L, entries.sorted, *s.file);
  } else {
    BlockWriter writer(*s.file, kWriterBytes / kBlock);
    ExternalSort::Reader sorted = entries.sorted.Read();
    FillBlocks(tree, tree.root().id, tree.root().leaf, L, sorted, writer);
    if (sorted.Next()) Damaged(17);  // more entries than the tree was played with
    writer.Flush();
  }
  s.header.root = tree.RootBlock();
  s.header.next_unused = tree.next_unused();
  s.header.blocks_in_use = tree.blocks_in_use();
  s.header.key_count = int32_t(count);
}

}  // namespace

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

IndexEntries::IndexEntries(size_t key_length, size_t data_length, const std::string& directory,
                           size_t budget)
    : key_length(key_length),
      data_length(data_length),
      sorted(directory, key_length + data_length, 0, key_length, budget) {}

bool IndexAddAll(IndexState& s, const DriveMap& drives, const std::string& file_name,
                 IndexEntries& entries) {
  if (!OpenNamed(s, drives, file_name)) {
    CloseOpenFile(s);
    return false;
  }
  if (entries.key_length != size_t(s.header.key_length) ||
      entries.data_length != size_t(s.header.data_length))
    return false;
  if (entries.size() == 0) return true;
  std::optional<FileLock> lock;
  if (s.IndexWriteThrough) {
    lock.emplace(*s.file, LockKind::kExclusive);
    Reload(s);
  }
  if (!Empty(s)) return false;
  BuildEmpty(s, entries);
  s.header_changed = true;
  s.CursorLevel = 0;
  if (s.IndexWriteThrough) WriteChanges(s);
  return true;
}

bool IndexAddAll(IndexState& s, const DriveMap& drives, const std::string& file_name,
                 const std::string& entries) {
  if (!OpenNamed(s, drives, file_name)) {
    CloseOpenFile(s);
    return false;
  }
  const size_t key_length = size_t(s.header.key_length);
  const size_t item_size = key_length + size_t(s.header.data_length);
  if (item_size == 0 ? !entries.empty() : entries.size() % item_size != 0) return false;
  const size_t count = item_size == 0 ? 0 : entries.size() / item_size;
  if (count == 0) return true;
  std::optional<FileLock> lock;
  if (s.IndexWriteThrough) {
    lock.emplace(*s.file, LockKind::kExclusive);
    Reload(s);
  }
  if (Empty(s)) {
    IndexEntries sorted(key_length, item_size - key_length, DirectoryOf(s.file->path()));
    for (size_t i = 0; i < count; ++i)
      sorted.Add(std::string_view(entries).substr(i * item_size, item_size));
    BuildEmpty(s, sorted);
  } else {
    // Each entry goes in exactly as A puts it; only the writing waits for the end.
    std::string key, data;
    for (size_t i = 0; i < count; ++i) {
      if (s.blocks.size() > kCacheLimit) {
        WriteDirty(s);
        s.blocks.clear();
        s.block_slots.clear();
      }
      key.assign(entries, i * item_size, key_length);
      data.assign(entries, i * item_size + key_length, item_size - key_length);
      Search(s, key, -1);
      Insert(s, key, data, false);
    }
  }
  s.header_changed = true;
  s.CursorLevel = 0;
  if (s.IndexWriteThrough) {
    WriteChanges(s);
  }
  return true;
}

IndexResult IndexOp(IndexState& s, const DriveMap& drives, const std::string& file_name,
                    const std::string& operation, const std::string& key, const std::string& data) {
  char op = operation.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(operation[0])));
  if (op == 'C') return Create(s, drives, file_name, key, data);
  if (op == 'Q') {
    bool was_open = bool(s.file);
    CloseOpenFile(s);
    IndexResult r;
    r.ok = was_open;
    return r;
  }
  if (!OpenNamed(s, drives, file_name)) {
    CloseOpenFile(s);
    return IndexResult{};
  }
  static constexpr std::string_view kKnown = "FLNPSAUD";
  if (kKnown.find(op) == std::string_view::npos) return Current(s, false);
  // With write-through on, other nodes share the file: a change is made
  // and written under an exclusive lock, a search or walk reads under a
  // shared one, each from the file as it is now. The bulk build (off)
  // owns the file it has just created.
  const bool changes = op == 'A' || op == 'U' || op == 'D';
  std::optional<FileLock> lock;
  if (s.IndexWriteThrough) {
    lock.emplace(*s.file, changes ? LockKind::kExclusive : LockKind::kShared);
    Reload(s);
  }
  if (s.blocks.size() > kCacheLimit) {
    WriteDirty(s);
    s.blocks.clear();
    s.block_slots.clear();
  }
  const std::string k = FixedText(key, size_t(s.header.key_length));
  bool ok = false;
  bool changed = false;
  switch (op) {
    case 'F':
      s.CursorLevel = 0;
      ok = Next(s);
      break;
    case 'L':
      s.CursorLevel = 0;
      ok = Previous(s);
      break;
    case 'N':
      ok = Next(s);
      break;
    case 'P':
      ok = Previous(s);
      break;
    case 'S':
      ok = Search(s, k, 0);
      break;
    case 'A':
      Search(s, k, -1);
      Insert(s, k, FixedText(data, size_t(s.header.data_length)));
      ok = changed = true;
      break;
    case 'U':
      if (!Search(s, k, 1)) {
        Insert(s, k, FixedText(data, size_t(s.header.data_length)));
        ok = changed = true;
      }
      break;
    case 'D':
      ok = changed = Delete(s, k, FixedText(data, size_t(s.header.data_length)));
      break;
    default:
      break;
  }
  if (changed) s.header_changed = true;
  if (changed && s.IndexWriteThrough) {
    WriteChanges(s);
  }
  return Current(s, ok);
}

}  // namespace vortan
