// Tests of the external sort against std::stable_sort: keys shorter and
// longer than the radix prefix, many equal keys, budgets that keep
// everything in memory or spill many runs, repeated passes, and temporary
// files that never show in the directory, also when the sort is abandoned.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "db/DbTestSupport.h"
#include "db/ExternalSort.h"

namespace vortan {
namespace {

struct SortCase {
  size_t record_length, key_offset, key_length;
  int count;
  int distinct;  // keys drawn from this many, so most come many times
  size_t budget;
};

void PrintTo(const SortCase& c, std::ostream* os) {
  *os << c.count << " records of " << c.record_length << ", key " << c.key_length << " at "
      << c.key_offset << ", " << c.distinct << " keys, budget " << c.budget;
}

size_t Entries(const std::string& dir) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir);
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

class ExternalSortTest : public ::testing::TestWithParam<SortCase> {
 protected:
  test::TempDrive drive;
};

TEST_P(ExternalSortTest, GivesTheStableOrderAndTheOrdinals) {
  const SortCase c = GetParam();
  std::mt19937 rng(unsigned(c.count * 31 + c.key_length));
  // Keys that share long beginnings, so the bytes past the prefix decide.
  std::vector<std::string> keys(size_t(c.distinct));
  for (auto& k : keys) {
    k.assign(c.key_length, 'S');
    for (size_t j = c.key_length > 9 ? 9 : 0; j < c.key_length; ++j)
      k[j] = char(rng() % 3 == 0 ? 0xE9 : 'A' + rng() % 4);
  }
  std::vector<std::string> records;
  ExternalSort sort(drive.dir(), c.record_length, c.key_offset, c.key_length, c.budget);
  for (int i = 0; i < c.count; ++i) {
    std::string r(c.record_length, '\0');
    for (char& b : r) b = char(rng());
    r.replace(c.key_offset, c.key_length, keys[rng() % keys.size()]);
    records.push_back(r);
    sort.Add(r);
  }
  EXPECT_EQ(sort.size(), uint64_t(c.count));
  std::vector<size_t> expected(records.size());
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
    return records[a].compare(c.key_offset, c.key_length, records[b], c.key_offset, c.key_length) <
           0;
  });
  for (int pass = 0; pass < 2; ++pass) {
    ExternalSort::Reader reader = sort.Read();
    size_t at = 0;
    uint64_t ordinal = 0;
    for (const char* r; (r = reader.Next(&ordinal)) != nullptr; ++at) {
      ASSERT_LT(at, expected.size()) << "pass " << pass;
      ASSERT_EQ(ordinal, expected[at]) << "pass " << pass << ", record " << at;
      ASSERT_EQ(std::string(r, c.record_length), records[expected[at]]) << "pass " << pass;
    }
    EXPECT_EQ(at, expected.size()) << "pass " << pass;
    EXPECT_EQ(reader.Next(), nullptr);
  }
  // Whether it spilled or not, the directory shows nothing of it.
  size_t per_record = c.record_length + 24;
  EXPECT_EQ(sort.runs() > 0, size_t(c.count) * per_record > c.budget);
  EXPECT_EQ(Entries(drive.dir()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExternalSortTest,
    ::testing::Values(SortCase{1, 0, 1, 0, 1, 1 << 20}, SortCase{1, 0, 1, 1, 1, 1 << 20},
                      SortCase{6, 2, 3, 500, 7, 1 << 20},     // short keys, in memory
                      SortCase{6, 2, 3, 5000, 7, 3000},       // short keys, many runs
                      SortCase{12, 0, 8, 3000, 50, 1 << 20},  // the prefix exactly
                      SortCase{14, 4, 10, 4000, 300, 1 << 20},
                      SortCase{14, 4, 10, 4000, 300, 20000}, SortCase{40, 1, 30, 2500, 40, 16000},
                      SortCase{40, 1, 30, 2500, 40, 1 << 20},  // long records, in memory
                      SortCase{5, 0, 0, 300, 1, 1000},         // no key: the order added
                      SortCase{8, 0, 4, 20001, 20001, 64 * 32}));

TEST(ExternalSortFiles, AbandonedMidwayLeavesNothing) {
  test::TempDrive drive;
  try {
    ExternalSort sort(drive.dir(), 10, 0, 10, 1000);
    for (int i = 0; i < 500; ++i) sort.Add(std::string(10, char('A' + i % 26)));
    ASSERT_GT(sort.runs(), 5u);
    ExternalSort::Reader reader = sort.Read();
    reader.Next();
    throw std::runtime_error("the build failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Entries(drive.dir()), 0u);
  // A directory that cannot take files fails at the first run.
  ExternalSort sort(drive.Path("MISSING"), 10, 0, 10, 1000);
  EXPECT_ANY_THROW(for (int i = 0; i < 500; ++i) sort.Add(std::string(10, 'x')));
}

}  // namespace
}  // namespace vortan
