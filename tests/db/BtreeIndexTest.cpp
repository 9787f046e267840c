// Tests of the B-tree engine: the file layout, the operations' edge cases,
// damaged files, and a model-based run against std::multimap with the
// tree's invariants checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "db/BtreeIndex.h"
#include "db/DbTestSupport.h"
#include "platform/Error.h"

namespace vortan {
namespace {

using test::GetLe;
using test::PutLe;
using test::TempDrive;

class BtreeTest : public ::testing::Test {
 protected:
  IndexResult Op(const std::string& op, const std::string& key = "", const std::string& data = "") {
    return IndexOp(index, drive.drives(), name, op, key, data);
  }
  void Create(int key_length, int data_length = 4) {
    ASSERT_TRUE(
        Op("C", std::string(size_t(key_length), 'k'), std::string(size_t(data_length), 'd')).ok);
  }
  std::string Data(int n) {
    std::string d(4, '\0');
    PutLe(d, 0, uint32_t(n), 4);
    return d;
  }
  std::string Header() { return drive.Read(name).substr(0, 28); }

  TempDrive drive;
  IndexState index;
  std::string name = "T.BTX";
};

TEST_F(BtreeTest, OrderFollowsEntrySizeWithCap) {
  struct Case {
    int key, data, order;
  } cases[] = {{20, 4, 18}, {22, 4, 16}, {2, 4, 25},  {0, 0, 25},
               {250, 4, 1}, {501, 4, 1}, {502, 4, 0}, {506, 0, 0}};
  for (auto& c : cases) {
    std::string file = "O" + std::to_string(c.key) + ".BTX";
    IndexResult r = IndexOp(index, drive.drives(), file, "create", std::string(size_t(c.key), 'x'),
                            std::string(size_t(c.data), 'y'));
    EXPECT_EQ(r.ok, c.order > 0) << c.key << "+" << c.data;
    if (c.order == 0) {
      EXPECT_EQ(drive.Read(file), "") << "no file for order 0";
      continue;
    }
    std::string h = drive.Read(file);
    ASSERT_EQ(h.size(), 1024u);
    EXPECT_EQ(GetLe(h, 0, 2), uint32_t(c.order)) << c.key;
  }
  EXPECT_TRUE(index.IndexOpenName.empty());
}

TEST_F(BtreeTest, CreateWritesTheHeaderByteForByte) {
  Create(20);
  std::string expected(28, '\0');
  PutLe(expected, 0, 18, 2);
  PutLe(expected, 2, 20, 2);
  PutLe(expected, 4, 4, 2);
  PutLe(expected, 6, 28, 2);
  expected[8] = 'B', expected[9] = 'T';
  PutLe(expected, 10, 2, 4);
  PutLe(expected, 14, 3, 4);
  PutLe(expected, 22, 1, 2);
  EXPECT_EQ(Header(), expected);
  // A node: entry count, child 0, then key, data and right child per entry.
  ASSERT_TRUE(Op("A", "ALPHA", Data(7)).ok);
  std::string block = drive.Read(name).substr(1024, 1024);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(GetLe(block, 1, 4), 0u);
  EXPECT_EQ(block.substr(5, 20), "ALPHA" + std::string(15, ' '));
  EXPECT_EQ(GetLe(block, 25, 4), 7u);
  EXPECT_EQ(GetLe(block, 29, 4), 0u);
  EXPECT_EQ(GetLe(Header(), 24, 4), 1u);
}

TEST_F(BtreeTest, EqualKeysKeepTheirOrder) {
  Create(8);
  for (int d : {1, 2, 3}) ASSERT_TRUE(Op("A", "SAME", Data(d)).ok);
  ASSERT_TRUE(Op("A", "AAA", Data(9)).ok);
  IndexResult r = Op("F");
  EXPECT_EQ(r.key, "AAA     ");
  for (int d : {1, 2, 3}) {
    r = Op("N");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, Data(d));
  }
  EXPECT_FALSE(Op("N").ok);
  r = Op("S", "SAME");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.data, Data(1));
  EXPECT_FALSE(Op("U", "SAME", Data(4)).ok);
  EXPECT_TRUE(Op("D", "SAME", Data(2)).ok);
  EXPECT_FALSE(Op("D", "SAME", Data(9)).ok);
  std::vector<std::string> walk;
  for (r = Op("F"); r.ok; r = Op("N")) walk.push_back(r.data);
  EXPECT_EQ(walk, (std::vector<std::string>{Data(9), Data(1), Data(3)}));
}

TEST_F(BtreeTest, SearchAndWalkEnds) {
  Create(8);
  EXPECT_FALSE(Op("F").ok);
  EXPECT_FALSE(Op("L").ok);
  EXPECT_FALSE(Op("N").ok);
  for (const char* k : {"BAKER", "SMITH", "SMYTHE"}) ASSERT_TRUE(Op("U", k, Data(1)).ok);
  IndexResult r = Op("S", "SMJ");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.key, "SMYTHE  ");
  r = Op("S", "ZZZ");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.key, "");
  EXPECT_EQ(Op("L").key, "SMYTHE  ");
  EXPECT_FALSE(Op("N").ok);
  EXPECT_EQ(Op("N").key, "BAKER   ");  // no position: starts again at the first
  EXPECT_FALSE(Op("P").ok);
  EXPECT_EQ(Op("P").key, "SMYTHE  ");
  EXPECT_FALSE(Op("x").ok);
  EXPECT_FALSE(Op("").ok);
}

TEST_F(BtreeTest, RootSplitsAtTwoNPlusOneAndFreedBlocksComeBack) {
  Create(250);  // N = 1
  for (int i = 1; i <= 2; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(i), Data(i)).ok);
  EXPECT_EQ(index.header.root, 2);
  ASSERT_TRUE(Op("A", "K3", Data(3)).ok);
  EXPECT_NE(index.header.root, 2);
  EXPECT_EQ(index.header.blocks_in_use, 3);
  ASSERT_TRUE(Op("Q").ok);
  EXPECT_EQ(GetLe(Header(), 22, 2), 3u);
  for (int i = 4; i <= 40; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(i), Data(i)).ok);
  int32_t grown = index.header.next_unused;
  for (int i = 1; i <= 36; ++i) ASSERT_TRUE(Op("D", "K" + std::to_string(i), Data(i)).ok);
  EXPECT_NE(index.header.free_head, 0);
  int32_t in_use = index.header.blocks_in_use;
  for (int i = 41; i <= 50; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(i), Data(i)).ok);
  EXPECT_EQ(index.header.next_unused, grown);
  EXPECT_GT(index.header.blocks_in_use, in_use);
}

TEST_F(BtreeTest, OpeningAnotherFileAndForeignFiles) {
  Create(8);
  ASSERT_TRUE(Op("A", "ONE", Data(1)).ok);
  EXPECT_EQ(index.IndexOpenName, "T.BTX");
  drive.Write("JUNK.BTX", std::string(2048, 'x'));
  IndexResult r = IndexOp(index, drive.drives(), "junk.btx", "F", "", "");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(index.IndexOpenName.empty());
  EXPECT_FALSE(IndexOp(index, drive.drives(), "missing.btx", "F", "", "").ok);
  EXPECT_TRUE(index.IndexOpenName.empty());
  EXPECT_FALSE(Op("Q").ok);  // nothing open
  EXPECT_EQ(Op("F").key, "ONE     ");
}

TEST_F(BtreeTest, WriteThroughRule) {
  Create(8);
  ASSERT_TRUE(Op("A", "ONE", Data(1)).ok);
  EXPECT_EQ(GetLe(Header(), 24, 4), 1u);  // on: the header is on disk at once
  index.IndexWriteThrough = false;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(i), Data(i)).ok);
  EXPECT_EQ(GetLe(Header(), 24, 4), 1u);
  ASSERT_TRUE(Op("Q").ok);
  EXPECT_EQ(GetLe(Header(), 24, 4), 201u);
  index.IndexWriteThrough = true;
  EXPECT_TRUE(Op("S", "K199").ok);
}

// Damaged files end in a run-time error or a plain failure, never in a
// crash, a hang, or a write outside the file.
TEST_F(BtreeTest, DamagedFiles) {
  Create(250);  // N = 1: a deep tree from few keys
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(100 + i), Data(i)).ok);
  ASSERT_TRUE(Op("Q").ok);
  const std::string good = drive.Read(name);
  const uint32_t root = GetLe(good, 10, 4);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
  } cases[] = {
      {"order 0", 0, 0, 2},
      {"order 26", 0, 26, 2},
      {"entry size wrong", 6, 99, 2},
      {"root past the end", 10, 500, 4},
      {"root is the header", 10, 1, 4},
      {"next unused far past the end", 14, 1000000, 4},
      {"free head past the end", 18, 9999, 4},
      {"root entry count over 2N", (root - 1) * 1024, 3, 1},
      {"root child past the end", (root - 1) * 1024 + 1, 70000, 4},
      {"root child pointing at the root", (root - 1) * 1024 + 1, root, 4},
      {"root child 0 is the header", (root - 1) * 1024 + 1, 1, 4},
  };
  for (auto& c : cases) {
    std::string bad = good;
    PutLe(bad, c.at, c.value, c.width);
    for (const char* op : {"F", "L", "S", "A", "D", "U"}) {
      drive.Write(name, bad);
      index = IndexState();
      try {
        for (int i = 0; i < 40; ++i) {
          IndexResult r = Op(op, "K" + std::to_string(100 + i % 35), Data(i % 30));
          if (!r.ok && index.IndexOpenName.empty()) break;
          Op(i % 2 ? "N" : "P");
        }
      } catch (const RunError& e) {
        EXPECT_TRUE(e.code == 57 || e.code == 9) << c.what << " " << e.code;
      }
      index = IndexState();
      EXPECT_LE(drive.Read(name).size(), good.size() + 8 * 1024) << c.what;
    }
  }
}

// Header counts that no tree in the file could hold are damage, found at
// the open, before anything adds to them.
TEST_F(BtreeTest, KeyCountsPastWhatTheBlocksHoldAreDamaged) {
  Create(20);  // N = 18: blocks 2 .. next unused - 1 hold 36 keys each
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(Op("A", "K" + std::to_string(i), Data(i)).ok);
  ASSERT_TRUE(Op("Q").ok);
  const std::string good = drive.Read(name);
  const uint32_t room = (GetLe(good, 14, 4) - 2) * 36;
  for (uint32_t count : {0x7fffffffu, 0x80000000u, room + 1}) {
    std::string bad = good;
    PutLe(bad, 24, count, 4);
    for (const char* op : {"A", "U", "D", "S", "F"}) {
      drive.Write(name, bad);
      index = IndexState();
      try {
        Op(op, "K1", Data(1));
        ADD_FAILURE() << count << " " << op << ": opened";
      } catch (const RunError& e) {
        EXPECT_EQ(e.code, 57) << count << " " << op;
      }
      index = IndexState();
      EXPECT_EQ(drive.Read(name), bad) << count << " " << op;
    }
  }
  // The most the blocks hold is a count like any other.
  std::string full = good;
  PutLe(full, 24, room, 4);
  drive.Write(name, full);
  index = IndexState();
  EXPECT_TRUE(Op("S", "K1").ok);
}

// ---- the layout, block for block ----

// A node as the insertion rules lay it out: child 0, then each entry's key
// (its data is the key's number) with its right child.
struct HandNode {
  int32_t block;
  int32_t child0;
  std::vector<std::pair<int, int32_t>> entries;
};

struct HandTree {
  const char* what;
  int key_length;          // 250 gives N = 1, 2 gives N = 25
  std::vector<int> added;  // keys in the order they are added
  int32_t root, next_unused, blocks_in_use;
  std::vector<HandNode> nodes;
};

std::string HandKey(int k, int length) {
  std::string key = std::to_string(k);
  key.insert(0, 2 - std::min<size_t>(2, key.size()), '0');
  key.resize(size_t(length), ' ');
  return key;
}

// The meaningful bytes of a node block: the count, child 0 and the
// entries in use (the slots after them are not significant).
std::string NodeBytes(const std::string& block, int entry_size) {
  return block.substr(0, size_t(5 + uint8_t(block[0]) * entry_size));
}

std::vector<int> Ascending(int from, int to) {
  std::vector<int> v;
  for (int k = from; k <= to; ++k) v.push_back(k);
  return v;
}

std::vector<HandNode> FiftyOneAscending() {
  // The 51st key lands past N + 1: the old block keeps the right half.
  HandNode right{2, 0, {}}, left{3, 0, {}};
  for (int k = 27; k <= 51; ++k) right.entries.push_back({k, 0});
  for (int k = 1; k <= 25; ++k) left.entries.push_back({k, 0});
  return {right, left, {4, 3, {{26, 2}}}};
}

void PrintTo(const HandTree& t, std::ostream* os) {
  *os << t.what;
}

class BtreeLayoutTest : public BtreeTest, public ::testing::WithParamInterface<HandTree> {
 protected:
  void CheckLayout(const HandTree& tree, const std::string& file);
};

// Adding the keys one by one, and all at once as CREATEI does, give the
// same blocks.
TEST_P(BtreeLayoutTest, BlocksAreThoseTheInsertionRulesGive) {
  const HandTree& tree = GetParam();
  for (bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "all at once" : "one by one");
    Create(tree.key_length);
    if (at_once) {
      std::string entries;
      for (int k : tree.added) entries += HandKey(k, tree.key_length) + Data(k);
      index.IndexWriteThrough = false;
      ASSERT_TRUE(IndexAddAll(index, drive.drives(), name, entries));
      index.IndexWriteThrough = true;
    } else {
      for (int k : tree.added) ASSERT_TRUE(Op("A", HandKey(k, tree.key_length), Data(k)).ok) << k;
    }
    ASSERT_TRUE(Op("Q").ok);
    CheckLayout(tree, drive.Read(name));
  }
}

void BtreeLayoutTest::CheckLayout(const HandTree& tree, const std::string& file) {
  const int entry_size = tree.key_length + 8;
  ASSERT_GE(file.size(), 28u);
  EXPECT_EQ(GetLe(file, 10, 4), uint32_t(tree.root));
  EXPECT_EQ(GetLe(file, 14, 4), uint32_t(tree.next_unused));
  EXPECT_EQ(GetLe(file, 18, 4), 0u);
  EXPECT_EQ(GetLe(file, 22, 2), uint32_t(tree.blocks_in_use));
  EXPECT_EQ(GetLe(file, 24, 4), uint32_t(tree.added.size()));
  ASSERT_EQ(file.size(), size_t(tree.next_unused - 1) * 1024);
  for (const HandNode& node : tree.nodes) {
    std::string expected(5, '\0');
    expected[0] = char(node.entries.size());
    PutLe(expected, 1, uint32_t(node.child0), 4);
    for (auto [k, child] : node.entries) {
      std::string child_bytes(4, '\0');
      PutLe(child_bytes, 0, uint32_t(child), 4);
      expected += HandKey(k, tree.key_length) + Data(k) + child_bytes;
    }
    std::string block = file.substr(size_t(node.block - 1) * 1024, 1024);
    EXPECT_EQ(NodeBytes(block, entry_size), expected) << "block " << node.block;
  }
}

// Worked by hand from the rules: with N = 1 a full node holds 2 entries, and
// the third goes to the left half (p <= N + 1, the old block keeps the left
// node) or past it (the old block keeps the right node, a new block gets the
// left one with the old block's child 0), at the leaves and above them.
INSTANTIATE_TEST_SUITE_P(
    HandBuilt, BtreeLayoutTest,
    ::testing::Values(HandTree{"1 2 3",
                               250,
                               {1, 2, 3},
                               4,
                               5,
                               3,
                               {{2, 0, {{3, 0}}}, {3, 0, {{1, 0}}}, {4, 3, {{2, 2}}}}},
                      HandTree{"3 2 1",
                               250,
                               {3, 2, 1},
                               4,
                               5,
                               3,
                               {{2, 0, {{1, 0}}}, {3, 0, {{3, 0}}}, {4, 2, {{2, 3}}}}},
                      HandTree{"1 3 2",
                               250,
                               {1, 3, 2},
                               4,
                               5,
                               3,
                               {{2, 0, {{1, 0}}}, {3, 0, {{3, 0}}}, {4, 2, {{2, 3}}}}},
                      HandTree{"1 to 7",
                               250,
                               Ascending(1, 7),
                               8,
                               9,
                               7,
                               {{2, 0, {{7, 0}}},
                                {3, 0, {{1, 0}}},
                                {5, 0, {{3, 0}}},
                                {6, 0, {{5, 0}}},
                                {4, 6, {{6, 2}}},
                                {7, 3, {{2, 5}}},
                                {8, 7, {{4, 4}}}}},
                      HandTree{"7 down to 1",
                               250,
                               {7, 6, 5, 4, 3, 2, 1},
                               8,
                               9,
                               7,
                               {{2, 0, {{1, 0}}},
                                {3, 0, {{7, 0}}},
                                {5, 0, {{5, 0}}},
                                {6, 0, {{3, 0}}},
                                {4, 2, {{2, 6}}},
                                {7, 5, {{6, 3}}},
                                {8, 4, {{4, 7}}}}},
                      HandTree{"51 ascending, N = 25", 2, Ascending(1, 51), 4, 5, 3,
                               FiftyOneAscending()}),
    [](const ::testing::TestParamInfo<HandTree>& info) {
      std::string n;
      for (char c : std::string(info.param.what)) n += std::isalnum(uint8_t(c)) ? c : '_';
      return n;
    });

// ---- the model-based run ----

struct Model {
  std::multimap<std::string, std::string> entries;
  std::optional<std::multimap<std::string, std::string>::iterator> cursor;
  void Point(std::multimap<std::string, std::string>::iterator it) {
    if (it == entries.end())
      cursor.reset();
    else
      cursor = it;
  }
};

// Reads the tree the engine holds: through its cache when `from_disk` is
// false, else only from the file, which must then be complete.
class TreeChecker {
 public:
  TreeChecker(const IndexState& s, const std::string& file, bool from_disk)
      : s_(s), file_(file), from_disk_(from_disk) {}

  void Check(const Model& model, const std::string& context) {
    SCOPED_TRACE(context);
    IndexHeader h = s_.header;
    if (from_disk_) {
      h.order = int(GetLe(file_, 0, 2));
      h.root = int32_t(GetLe(file_, 10, 4));
      h.next_unused = int32_t(GetLe(file_, 14, 4));
      h.free_head = int32_t(GetLe(file_, 18, 4));
      h.blocks_in_use = int32_t(GetLe(file_, 22, 2));
      h.key_count = int32_t(GetLe(file_, 24, 4));
      ASSERT_EQ(h.order, s_.header.order);
      ASSERT_EQ(h.root, s_.header.root);
      ASSERT_EQ(h.next_unused, s_.header.next_unused);
      ASSERT_EQ(h.free_head, s_.header.free_head);
      ASSERT_EQ(h.key_count, s_.header.key_count);
    }
    h_ = h;
    entries_.clear();
    seen_.clear();
    leaf_depth_ = -1;
    Walk(h.root, 1, true);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(int(entries_.size()), h.key_count);
    ASSERT_EQ(int(seen_.size()), h.blocks_in_use);
    int free_blocks = 0;
    for (int32_t b = h.free_head; b != 0; b = Child(Block(b), 0)) {
      ASSERT_TRUE(b >= 2 && b < h.next_unused) << b;
      ASSERT_TRUE(seen_.insert(b).second) << "block " << b << " both used and free";
      ++free_blocks;
    }
    ASSERT_EQ(int(seen_.size()), h.next_unused - 2) << "blocks lost";
    std::vector<std::pair<std::string, std::string>> expected(model.entries.begin(),
                                                              model.entries.end());
    ASSERT_EQ(entries_, expected);
    (void)free_blocks;
  }

 private:
  std::string Block(int32_t b) {
    if (!from_disk_) {
      auto it = s_.blocks.find(b);
      if (it != s_.blocks.end())
        return std::string(reinterpret_cast<const char*>(it->second->bytes.data()), 1024);
    }
    std::string bytes =
        size_t(b) * 1024 <= file_.size() ? file_.substr(size_t(b - 1) * 1024, 1024) : std::string();
    bytes.resize(1024, '\0');
    return bytes;
  }
  int32_t Child(const std::string& n, int i) {
    return int32_t(GetLe(n, size_t(1 + i * h_.entry_size), 4));
  }
  void Walk(int32_t b, int depth, bool is_root) {
    ASSERT_TRUE(b >= 2 && b < h_.next_unused) << b;
    ASSERT_TRUE(seen_.insert(b).second) << "block " << b << " reached twice";
    std::string n = Block(b);
    int count = uint8_t(n[0]);
    int order = h_.order;
    ASSERT_LE(count, 2 * order);
    if (!is_root) {
      ASSERT_GE(count, order) << "block " << b;
    }
    if (is_root && h_.key_count > 0) {
      ASSERT_GE(count, 1);
    }
    bool leaf = Child(n, 0) == 0;
    if (leaf && leaf_depth_ < 0) leaf_depth_ = depth;
    if (leaf) {
      ASSERT_EQ(depth, leaf_depth_) << "leaves at different depths";
    }
    for (int i = 0; i <= count; ++i) {
      ASSERT_EQ(Child(n, i) == 0, leaf) << "block " << b;
      if (!leaf) Walk(Child(n, i), depth + 1, false);
      if (::testing::Test::HasFatalFailure()) return;
      if (i == count) break;
      size_t at = size_t(5 + i * h_.entry_size);
      std::string key = n.substr(at, size_t(h_.key_length));
      if (!entries_.empty()) {
        ASSERT_LE(entries_.back().first, key) << "keys out of order";
      }
      entries_.emplace_back(key, n.substr(at + size_t(h_.key_length), size_t(h_.data_length)));
    }
  }

  const IndexState& s_;
  std::string file_;
  bool from_disk_;
  IndexHeader h_;
  std::vector<std::pair<std::string, std::string>> entries_;
  std::set<int32_t> seen_;
  int leaf_depth_ = -1;
};

class BtreeModelTest : public BtreeTest, public ::testing::WithParamInterface<int> {};

TEST_P(BtreeModelTest, RandomOperationsMatchAMultimap) {
  const int key_length = GetParam();
  Create(key_length);
  const int order = int(std::min(25, (1019 / (key_length + 8)) / 2));
  std::mt19937 rng(unsigned(key_length) * 7919u);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  Model model;
  auto pad = [&](std::string k) {
    k.resize(size_t(key_length), ' ');
    return k;
  };
  const int kSteps = 4000;
  for (int step = 0; step < kSteps; ++step) {
    // The first half writes through and is checked on disk, the second
    // half builds in the cache as the bulk build does.
    index.IndexWriteThrough = step < kSteps / 2;
    std::string key = "K" + std::to_string(pick(order * 12));
    std::string data = "D" + std::to_string(pick(4)) + "  ";
    if (!model.entries.empty() && pick(3) == 0) {
      auto it = std::next(model.entries.begin(), pick(int(model.entries.size())));
      key = it->first.substr(0, it->first.find(' '));
      data = it->second;
    }
    const std::string k = pad(key);
    // The last quarter mostly deletes, so the tree shrinks back to its root.
    int roll = step < kSteps * 3 / 4 ? pick(100) : pick(2) ? 50 : pick(100);
    char op = roll < 35   ? 'A'
              : roll < 45 ? 'U'
              : roll < 70 ? 'D'
              : roll < 78 ? 'S'
              : roll < 86 ? 'N'
              : roll < 94 ? 'P'
              : roll < 96 ? 'F'
              : roll < 98 ? 'L'
                          : 'Q';
    int32_t unused_before = index.header.next_unused;
    IndexResult r = Op(std::string(1, op), key, data);
    bool expect_ok = false;
    switch (op) {
      case 'A':
        model.Point(model.entries.emplace(k, data));
        expect_ok = true;
        break;
      case 'U':
        if (model.entries.count(k)) {
          model.Point(model.entries.lower_bound(k));
        } else {
          model.Point(model.entries.emplace(k, data));
          expect_ok = true;
        }
        break;
      case 'D': {
        auto [lo, hi] = model.entries.equal_range(k);
        auto it = lo;
        while (it != hi && it->second != data) ++it;
        if (it != hi) {
          model.Point(model.entries.erase(it));
          expect_ok = true;
        } else {
          model.Point(hi);
        }
        break;
      }
      case 'S': {
        auto it = model.entries.lower_bound(k);
        expect_ok = it != model.entries.end() && it->first == k;
        model.Point(it);
        break;
      }
      case 'F':
      case 'N':
        if (op == 'F' || !model.cursor)
          model.Point(model.entries.begin());
        else
          model.Point(std::next(*model.cursor));
        expect_ok = bool(model.cursor);
        break;
      case 'L':
      case 'P':
        if (op == 'L' || !model.cursor) {
          model.Point(model.entries.empty() ? model.entries.end() : std::prev(model.entries.end()));
        } else if (*model.cursor == model.entries.begin()) {
          model.cursor.reset();
        } else {
          model.Point(std::prev(*model.cursor));
        }
        expect_ok = bool(model.cursor);
        break;
      case 'Q':
        model.cursor.reset();
        expect_ok = true;
        break;
    }
    std::string context = "step " + std::to_string(step) + " " + op + " " + key;
    ASSERT_EQ(r.ok, expect_ok) << context;
    if (model.cursor) {
      ASSERT_EQ(r.key, (*model.cursor)->first) << context;
      ASSERT_EQ(r.data, (*model.cursor)->second) << context;
    } else {
      ASSERT_EQ(r.key, "") << context;
    }
    if (op == 'Q') {
      TreeChecker(index, drive.Read(name), true).Check(model, context);
      // Reopen, so the checks see the header again.
      Op("S", "");
      model.cursor.reset();
      model.Point(model.entries.lower_bound(pad("")));
    }
    // Freed blocks are used up before the file grows.
    if (index.header.next_unused > unused_before && unused_before != 0) {
      ASSERT_EQ(index.header.free_head, 0) << context << ": the file grew while blocks were free";
    }
    bool on_disk = index.IndexWriteThrough && (op == 'A' || op == 'U' || op == 'D');
    TreeChecker(index, on_disk ? drive.Read(name) : std::string(drive.Read(name)), on_disk)
        .Check(model, context);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(index.header.key_count, 0);
}

// Key lengths 250, 200, 100 and 20 give orders 1, 2, 4 and 18; 2 gives 25.
INSTANTIATE_TEST_SUITE_P(Orders, BtreeModelTest, ::testing::Values(250, 200, 100, 20, 2));

// ---- the bottom-up build ----

struct BulkCase {
  int key_length;  // 250, 100, 20 and 2 give orders 1, 4, 18 and 25
  int count;
  int distinct;  // keys drawn from this many, so most come many times
};

void PrintTo(const BulkCase& c, std::ostream* os) {
  *os << "key length " << c.key_length << ", " << c.count << " entries of " << c.distinct
      << " keys";
}

class BtreeBulkTest : public BtreeTest, public ::testing::WithParamInterface<BulkCase> {
 protected:
  std::vector<std::pair<std::string, std::string>> Walk(const std::string& file, bool forward) {
    std::vector<std::pair<std::string, std::string>> out;
    for (IndexResult r = IndexOp(index, drive.drives(), file, forward ? "F" : "L", "", ""); r.ok;
         r = IndexOp(index, drive.drives(), file, forward ? "N" : "P", "", ""))
      out.emplace_back(r.key, r.data);
    return out;
  }
};

TEST_P(BtreeBulkTest, MatchesAddingOneByOneAndStaysSound) {
  const BulkCase c = GetParam();
  std::mt19937 rng(unsigned(c.key_length * 1000 + c.count));
  auto key_of = [&](int i) {
    std::string k = "K" + std::to_string(i);
    k.resize(size_t(c.key_length), ' ');
    return k;
  };
  Model model;
  std::string entries;
  std::vector<std::pair<std::string, std::string>> added;
  for (int r = 1; r <= c.count; ++r) {
    std::string k = key_of(int(rng() % unsigned(c.distinct)));
    added.emplace_back(k, Data(r));
    model.entries.emplace(k, Data(r));
    entries += k + Data(r);
  }
  const std::string one_by_one = "ONE.BTX";
  ASSERT_TRUE(IndexOp(index, drive.drives(), one_by_one, "C", key_of(0), Data(0)).ok);
  index.IndexWriteThrough = false;
  for (auto& [k, d] : added) ASSERT_TRUE(IndexOp(index, drive.drives(), one_by_one, "A", k, d).ok);
  index.IndexWriteThrough = true;

  Create(c.key_length);
  ASSERT_TRUE(IndexAddAll(index, drive.drives(), name, entries));
  // Write-through is on: the file alone holds the whole tree.
  TreeChecker(index, drive.Read(name), true).Check(model, "after the build");
  if (HasFatalFailure()) return;
  EXPECT_EQ(index.CursorLevel, 0);

  auto expected =
      std::vector<std::pair<std::string, std::string>>(model.entries.begin(), model.entries.end());
  EXPECT_EQ(Walk(name, true), expected);
  EXPECT_EQ(Walk(one_by_one, true), expected);
  {
    // Block for block the same file: header and every node's entries.
    ASSERT_TRUE(Op("Q").ok);
    const std::string bulk = drive.Read(name), single = drive.Read(one_by_one);
    ASSERT_EQ(bulk.size(), single.size());
    EXPECT_EQ(bulk.substr(0, 28), single.substr(0, 28));
    const int entry_size = c.key_length + 8;
    for (size_t at = 1024; at < bulk.size(); at += 1024) {
      ASSERT_EQ(NodeBytes(bulk.substr(at, 1024), entry_size),
                NodeBytes(single.substr(at, 1024), entry_size))
          << "block " << at / 1024 + 1;
    }
    // And byte for byte, unused bytes and change count included.
    EXPECT_TRUE(bulk == single);
    // Sorted in many runs from disk, the ranks put back a few at a time:
    // still the same file, and no temporary file left behind.
    const std::string spilled = "SPILL.BTX";
    ASSERT_TRUE(IndexOp(index, drive.drives(), spilled, "C", key_of(0), Data(0)).ok);
    IndexEntries gathered(size_t(c.key_length), 4, drive.dir(), 40 * size_t(c.key_length + 28));
    gathered.rank_stretch = 1000;
    for (auto& [k, d] : added) gathered.Add(k + d);
    ASSERT_TRUE(IndexAddAll(index, drive.drives(), spilled, gathered));
    EXPECT_EQ(gathered.sorted.runs() > 1, c.count > 40);
    ASSERT_TRUE(IndexOp(index, drive.drives(), spilled, "Q", "", "").ok);
    EXPECT_TRUE(drive.Read(spilled) == single);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(drive.dir())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);
  }
  auto backward = Walk(name, false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  // A search lands on the first of equal keys, the one added first.
  for (int i = 0; i < c.distinct; i += 1 + c.distinct / 7) {
    auto it = model.entries.lower_bound(key_of(i));
    IndexResult r = Op("S", key_of(i));
    EXPECT_EQ(r.ok, it != model.entries.end() && it->first == key_of(i)) << i;
    if (it != model.entries.end()) {
      EXPECT_EQ(r.data, it->second) << i;
    }
  }

  // Adds and deletes afterwards keep the tree sound; the cache is checked
  // as it stands, and the file after each close.
  index.IndexWriteThrough = false;
  for (int step = 0; step < 600; ++step) {
    std::string context = "step " + std::to_string(step);
    if (step % 3 != 0 || model.entries.empty()) {
      std::string k = key_of(int(rng() % unsigned(c.distinct + 3)));
      std::string d = Data(c.count + 1 + step);
      ASSERT_TRUE(Op("A", k, d).ok) << context;
      model.entries.emplace(k, d);
    } else {
      auto it = std::next(model.entries.begin(), int(rng() % model.entries.size()));
      ASSERT_TRUE(Op("D", it->first, it->second).ok) << context;
      model.entries.erase(it);
    }
    if (step % 150 == 149) {
      ASSERT_TRUE(Op("Q").ok);
      TreeChecker(index, drive.Read(name), true).Check(model, context);
    } else {
      TreeChecker(index, drive.Read(name), false).Check(model, context);
    }
    if (HasFatalFailure()) return;
  }
  // Deleting everything brings the tree back to an empty root.
  while (!model.entries.empty()) {
    auto it = model.entries.begin();
    ASSERT_TRUE(Op("D", it->first, it->second).ok);
    model.entries.erase(it);
  }
  ASSERT_TRUE(Op("Q").ok);
  TreeChecker(index, drive.Read(name), true).Check(model, "emptied");
  EXPECT_EQ(index.header.blocks_in_use, 1);
}

// Counts at and around the sizes where a level fills (2N, 2N + 1, and
// (2N + 1)^2 - 1 and one more for two full levels) and counts that leave
// a partial last node.
INSTANTIATE_TEST_SUITE_P(Shapes, BtreeBulkTest,
                         ::testing::Values(BulkCase{250, 1, 1}, BulkCase{250, 2, 2},
                                           BulkCase{250, 3, 2}, BulkCase{250, 8, 3},
                                           BulkCase{250, 9, 3}, BulkCase{250, 26, 5},
                                           BulkCase{250, 27, 5}, BulkCase{250, 1001, 40},
                                           BulkCase{100, 80, 9}, BulkCase{100, 81, 9},
                                           BulkCase{100, 2467, 100}, BulkCase{20, 36, 4},
                                           BulkCase{20, 37, 37}, BulkCase{20, 5003, 300},
                                           BulkCase{2, 2600, 11}, BulkCase{2, 12345, 97}));

// The order of adding decides which side of each split takes the new
// key and how far apart a leaf's keys lie: rising and falling keys split
// one end over and over, a zigzag splits both ends, keys from the middle
// outwards split the middle, and a few keys many times over give long
// runs of equal keys. Each build is the file adding one by one gives.
TEST_F(BtreeTest, BuildMatchesAddingOneByOneInAnyOrder) {
  struct Case {
    const char* what;
    int key_length, count;
    std::function<int(int)> key;  // the key number of the i-th record
  };
  const Case cases[] = {
      {"rising", 6, 9000, [](int i) { return i; }},
      {"falling", 6, 9000, [](int i) { return 100000 - i; }},
      {"zigzag", 6, 9000, [](int i) { return i % 2 ? i : 100000 - i; }},
      {"middle outwards", 30, 6000, [](int i) { return 50000 + (i % 2 ? i : -i); }},
      {"few keys", 6, 9000, [](int i) { return (i * 7919) % 13; }},
      {"falling runs of equals", 100, 3000, [](int i) { return 1000 - i / 40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto key_of = [&](int i) {
      std::string k = std::to_string(c.key(i));
      return std::string(size_t(c.key_length) - k.size(), '0') + k;
    };
    IndexState single_index;
    ASSERT_TRUE(IndexOp(single_index, drive.drives(), "ONE.BTX", "C", key_of(0), Data(0)).ok);
    single_index.IndexWriteThrough = false;
    std::string entries;
    for (int r = 1; r <= c.count; ++r) {
      ASSERT_TRUE(IndexOp(single_index, drive.drives(), "ONE.BTX", "A", key_of(r), Data(r)).ok);
      entries += key_of(r) + Data(r);
    }
    CloseIndex(single_index);
    Create(c.key_length);
    ASSERT_TRUE(IndexAddAll(index, drive.drives(), name, entries));
    ASSERT_TRUE(Op("Q").ok);
    EXPECT_TRUE(drive.Read(name) == drive.Read("ONE.BTX"));
  }
}

TEST_F(BtreeTest, AddAllToAnIndexWithKeysAddsOneByOne) {
  Create(8);
  for (const char* k : {"MIKE", "ALPHA", "MIKE"}) ASSERT_TRUE(Op("A", k, Data(1)).ok);
  std::string entries;
  for (int r : {2, 3}) entries += std::string("MIKE    ") + Data(r);
  entries += std::string("BRAVO   ") + Data(4);
  ASSERT_TRUE(IndexAddAll(index, drive.drives(), name, entries));
  Model model;
  for (auto [k, d] : {std::pair{"ALPHA   ", 1},
                      {"BRAVO   ", 4},
                      {"MIKE    ", 1},
                      {"MIKE    ", 1},
                      {"MIKE    ", 2},
                      {"MIKE    ", 3}})
    model.entries.emplace(k, Data(d));
  TreeChecker(index, drive.Read(name), true).Check(model, "added");
  // Entries that are not whole, or a file that is no index, are refused.
  EXPECT_FALSE(IndexAddAll(index, drive.drives(), name, entries + "x"));
  drive.Write("JUNK.BTX", std::string(2048, 'x'));
  EXPECT_FALSE(IndexAddAll(index, drive.drives(), "JUNK.BTX", entries));
  EXPECT_TRUE(index.IndexOpenName.empty());
}

}  // namespace
}  // namespace vortan
