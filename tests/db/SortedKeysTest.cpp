// Sorted key files through small scripts: IXCREATE from a record map and
// its byte-exact order, the walks, IXWAS, IXSCAN with REST and ESC, IXFIND
// among equal keys, IXSTITCH, OFIND and OSKIP, and files that are not what
// their header says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/DatabaseState.h"
#include "host/Host.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

std::string Int32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
  return s;
}

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// An IX file as IXCREATE or IXSTITCH leaves it: the header, then the entries.
std::string IxFile(size_t key_length, const std::vector<std::pair<std::string, int32_t>>& entries) {
  std::string out = Int32(int32_t(key_length + 4)) + std::string(key_length, ' ');
  for (const auto& [key, record] : entries) out += Padded(key, key_length) + Int32(record);
  return out;
}

// The in-place quicksort the file format was defined with, over entries in
// memory: the order it leaves is the order IXCREATE must leave.
void QuickSort(std::vector<std::string>& e, int64_t lo, int64_t hi) {
  int64_t i = lo, j = hi;
  const std::string pivot = e[size_t((lo + hi) / 2)];
  do {
    while (e[size_t(i)] < pivot && i < hi) ++i;
    while (e[size_t(j)] > pivot && j > lo) --j;
    if (i <= j) {
      std::swap(e[size_t(i)], e[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSort(e, lo, j);
  if (i < hi) QuickSort(e, i, hi);
}

// What IXCREATE must write for these keys (record r the r-th key).
std::string QuickSortedIxFile(const std::vector<std::string>& keys, size_t width) {
  std::vector<std::string> e;
  e.push_back(std::string(width + 4, '\0'));  // the placeholder header
  for (size_t r = 0; r < keys.size(); ++r)
    e.push_back(Padded(keys[r], width) + Int32(int32_t(r + 1)));
  QuickSort(e, 0, int64_t(e.size()) - 1);
  e[0] = Int32(int32_t(width + 4)) + std::string(width, ' ');
  std::string out;
  for (const std::string& s : e) out += s;
  return out;
}

// Header-less key files: 6-byte keys, 10-byte entries.
std::string KeyFile(const std::vector<std::pair<std::string, int32_t>>& entries) {
  std::string out;
  for (const auto& [key, record] : entries) out += Padded(key, 6) + Int32(record);
  return out;
}

class SortedKeysTest : public ::testing::Test {
 protected:
  // CUST.DAT: 20-byte records, NAME at 1 for 10, CITY at 11 for 10.
  void WriteCustomers(const std::vector<std::string>& names) {
    std::string data;
    for (size_t i = 0; i < names.size(); ++i)
      data += Padded(names[i], 10) + Padded("CITY" + std::to_string(i + 1), 10);
    t.dir().Write("CUST.DAT", data);
  }
  void OpenCustomers() {
    t.Run("MAP CUST 20 10 NAME 10 CITY");
    t.Run("OPEN 'R' D 'CUST.DAT' 20");
  }
  std::string Run(const std::string& s) { return t.Run(s); }
  test::TestHost t;
};

// Records 1..5; by key the order is ADAMS 5, BROWN 3, JONES 2, JONES 4, SMITH 1.
const std::vector<std::string> kNames = {"SMITH", "JONES", "BROWN", "JONES", "ADAMS"};

TEST_F(SortedKeysTest, IxcreateWritesHeaderAndSortedEntries) {
  WriteCustomers(kNames);
  OpenCustomers();
  Run("IXCREATE 'NAMES.IX' CUST.NAME D");
  std::string file = t.dir().Read("NAMES.IX");
  EXPECT_EQ(file.size(), 84u);  // the header and five entries of 14 bytes
  EXPECT_EQ(file,
            IxFile(10, {{"ADAMS", 5}, {"BROWN", 3}, {"JONES", 2}, {"JONES", 4}, {"SMITH", 1}}));
  // The record holds the last record read.
  EXPECT_EQ(Run("PRINT CUST.NAME CUST.CITY"), "ADAMS     CITY5     \r\n");
  // A second field of the same map, and a name with another case.
  Run("ixcreate 'CITY.IX' cust.city d");
  EXPECT_EQ(t.dir().Read("CITY.IX").substr(14, 14), Padded("CITY1", 10) + Int32(1));
}

TEST_F(SortedKeysTest, IxcreateOrdersEqualKeysByRecordBytes) {
  // Records 1 and 256 have the same key: their numbers' low bytes decide,
  // so 256 (00 01 00 00) comes before 1 (01 00 00 00).
  std::vector<std::string> names(256, "B");
  names[0] = "A";
  names[255] = "A";
  WriteCustomers(names);
  OpenCustomers();
  Run("IXCREATE 'N.IX' CUST.NAME D");
  std::string file = t.dir().Read("N.IX");
  EXPECT_EQ(file.substr(14, 28), Padded("A", 10) + Int32(256) + Padded("A", 10) + Int32(1));
  EXPECT_EQ(file, QuickSortedIxFile(names, 10));
}

TEST_F(SortedKeysTest, IxcreateMatchesTheInPlaceQuicksortByteForByte) {
  std::mt19937 random(7);
  struct Case {
    const char* what;
    int records;
    int distinct;   // keys drawn from this many
    size_t budget;  // the sort's memory
  };
  const Case cases[] = {
      {"one record", 1, 1, SortedKeysState::kDefaultSortBudget},
      {"small", 40, 1000, SortedKeysState::kDefaultSortBudget},
      {"many equal keys", 3000, 3, SortedKeysState::kDefaultSortBudget},
      {"above the budget", 5000, 400, 4096},
      {"above the budget, all equal", 2000, 1, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (int i = 0; i < c.records; ++i) {
      int k = int(random() % unsigned(c.distinct));
      // Varying lengths, so blanks and bytes above 127 take part in the order.
      std::string key = std::to_string(k * 7919 % 100000);
      if (k % 3 == 0) key += char(0xE9);
      names.push_back(key);
    }
    WriteCustomers(names);
    t.host().db.sorted_keys.sort_budget = c.budget;
    OpenCustomers();
    Run("IXCREATE 'N.IX' CUST.NAME D");
    Run("CLOSE D");
    EXPECT_EQ(t.dir().Read("N.IX"), QuickSortedIxFile(names, 10));
  }
}

TEST_F(SortedKeysTest, IxcreateOverAnEmptyFileWritesOnlyTheHeader) {
  WriteCustomers({});
  OpenCustomers();
  Run("IXCREATE 'N.IX' CUST.NAME D");
  EXPECT_EQ(t.dir().Read("N.IX"), IxFile(10, {}));
}

TEST_F(SortedKeysTest, IxcreateFieldReachingPastTheRecordIsBlankThere) {
  t.dir().Write("R.DAT", "ABCDEFGHIJ");
  Run("MAP R 10 8 A 6 B");  // B: offset 9, width 6, four bytes outside
  Run("OPEN 'R' D 'R.DAT' 10");
  Run("IXCREATE 'B.IX' R.B D");
  EXPECT_EQ(t.dir().Read("B.IX"), IxFile(6, {{"IJ", 1}}));
}

TEST_F(SortedKeysTest, IxcreateRejectsBadMaps) {
  WriteCustomers(kNames);
  OpenCustomers();
  t.Run("SET PLAIN 'X'");
  t.Run("SET ODD$CUST 'AB'");  // a descriptor too short to hold one
  struct Case {
    const char* statement;
    int code;
  };
  const Case cases[] = {
      {"IXCREATE 'N.IX' CUST.ZIP D", 103},    // no such field
      {"IXCREATE 'N.IX' OTHER.NAME D", 103},  // no such record
      {"IXCREATE 'N.IX' PLAIN D", 103},       // not a field reference
      {"IXCREATE 'N.IX' .NAME D", 103},       // no record name
      {"IXCREATE 'N.IX' CUST.ODD D", 103},
      {"IXCREATE 'N.IX' CUST.NAME 9", 52},  // the data file is not open
  };
  for (const Case& c : cases) EXPECT_EQ(t.RunError(c.statement), c.code) << c.statement;
  // A descriptor whose record variable was cleared.
  Run("CLEAR CUST");
  EXPECT_EQ(t.RunError("IXCREATE 'N.IX' CUST.NAME D"), 103);
  // Offsets before the record, and negative widths.
  Run("MAP Z 10 5 F");
  Run("SET F$Z '" + std::string("\x00\x00\x05\x00", 4) + "'");
  EXPECT_EQ(t.RunError("IXCREATE 'N.IX' Z.F D"), 103);
}

class IxWalkTest : public SortedKeysTest {
 protected:
  void SetUp() override {
    WriteCustomers(kNames);
    OpenCustomers();
    Run("IXCREATE 'NAMES.IX' CUST.NAME D");
    Run("IXOPEN 'NAMES.IX' F");
  }
};

TEST_F(IxWalkTest, WalksAndEnds) {
  EXPECT_EQ(t.Variable("F"), " 2");  // D holds 1
  EXPECT_EQ(Run("PRINT IXTOP F"), " 5\r\n");
  EXPECT_EQ(Run("PRINT IXBOF F"), "-1\r\n");
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 3\r\n");
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 2\r\n");
  EXPECT_EQ(Run("PRINT IXBOF F '/' IXEOF F"), "0/0\r\n");
  EXPECT_EQ(Run("PRINT IXLAST F"), " 1\r\n");
  EXPECT_EQ(Run("PRINT IXEOF F"), "-1\r\n");
  EXPECT_EQ(Run("PRINT IXPREV F"), " 4\r\n");
  EXPECT_EQ(Run("PRINT IXSKIP F '-2'"), " 3\r\n");
  EXPECT_EQ(Run("PRINT IXFIRST F '/' IXBOTTOM F"), " 5/ 1\r\n");
  // IX reads the record of the file the line's last IX statement used.
  EXPECT_EQ(Run("PRINT IX '/' IXTOP F"), " 5/ 5\r\n");
  EXPECT_EQ(Run("PRINT IX"), " 0\r\n");  // a new line has no file yet
  // No move checks the ends: the header reads as an entry, past the end is an error.
  EXPECT_EQ(Run("PRINT IXPREV F"), " 538976288\r\n");  // the header's last four blanks
  EXPECT_EQ(t.RunError("PRINT IXPREV F"), 63);
  Run("IXLAST F");
  EXPECT_NE(t.RunError("IXNEXT F"), 0);
}

TEST_F(IxWalkTest, IxwasGoesBackOnceAndStays) {
  EXPECT_EQ(Run("PRINT IXWAS"), "0\r\n");                 // no file on this line
  EXPECT_EQ(Run("PRINT IXWAS '/' IXTOP F"), "0/ 5\r\n");  // nothing before the first move
  Run("IXNEXT F : IXNEXT F");
  EXPECT_EQ(Run("PRINT IXWAS '/' IXNEXT F"), " 2/ 4\r\n");
  EXPECT_EQ(Run("PRINT IXWAS '/' IXWAS '/' IXNEXT F"), " 2/ 2/ 4\r\n");
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 4\r\n");
}

TEST_F(IxWalkTest, IxfindFindsTheFirstOfEqualKeys) {
  EXPECT_EQ(Run("PRINT IXFIND F 'jon'"), " 2\r\n");
  // The position is the entry before the match, so IXNEXT reads the match.
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 2\r\n");
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 4\r\n");
  EXPECT_EQ(Run("PRINT IXFIND F 'ADAMS'"), " 5\r\n");
  EXPECT_EQ(Run("PRINT IXFIND F 'SMITH'"), " 1\r\n");
  // Not found: "0", and the position is where it was.
  Run("IXTOP F");
  EXPECT_EQ(Run("PRINT IXFIND F 'JOHNSON'"), "0\r\n");
  EXPECT_EQ(Run("PRINT IXNEXT F"), " 3\r\n");
  // An empty text pushes nothing: the '/' is PRINT's only argument.
  EXPECT_EQ(Run("PRINT IXFIND F '' '/'"), "/\r\n");
}

TEST_F(SortedKeysTest, IxfindFindsEveryKeyOfALargerFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("K" + std::to_string(1000 + (i * 37) % 150));
  WriteCustomers(names);
  OpenCustomers();
  Run("IXCREATE 'N.IX' CUST.NAME D");
  Run("IXOPEN 'N.IX' F");
  // The first entry with each key, from the file's own order.
  std::string file = t.dir().Read("N.IX");
  for (int k = 1000; k < 1150; ++k) {
    std::string key = "K" + std::to_string(k);
    std::string want;
    for (size_t at = 14; at < file.size() && want.empty(); at += 14)
      if (file.compare(at, 10, Padded(key, 10)) == 0)
        want = " " + std::to_string(uint8_t(file[at + 10]) | uint8_t(file[at + 11]) << 8) + "\r\n";
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Run("PRINT IXFIND F '" + key + "'"), want) << key;
    EXPECT_EQ(Run("PRINT IXNEXT F"), want) << key;
  }
}

TEST_F(IxWalkTest, IxscanWithRestAndWithout) {
  // "O" is in BROWN and JONES (entries 2 to 4); "ITH" only in SMITH.
  EXPECT_EQ(Run("PRINT IXSCAN F 'o'"), " 3\r\n");
  EXPECT_EQ(Run("PRINT IXSCAN F 'O'"), " 3\r\n");  // from entry 1 again
  Run("REST");
  EXPECT_EQ(Run("PRINT IXSCAN F 'O'"), " 2\r\n");
  Run("REST");
  EXPECT_EQ(Run("PRINT IXSCAN F 'O'"), " 4\r\n");
  Run("REST");
  EXPECT_EQ(Run("PRINT IXSCAN F 'O'"), "0\r\n");
  EXPECT_EQ(Run("PRINT IXSCAN F 'ITH'"), " 1\r\n");
  EXPECT_EQ(Run("PRINT IXSCAN F ''"), "0\r\n");
  // The record number's bytes are searched too: record 5 is 05 00 00 00.
  EXPECT_EQ(Run("PRINT IXSCAN F CHR 5"), " 5\r\n");
}

TEST_F(IxWalkTest, IxscanStopsAtEscAndPassesOtherKeys) {
  t.console().Type("x");
  EXPECT_EQ(Run("PRINT IXSCAN F 'SMITH'"), " 1\r\n");
  t.console().Type("\x1b");
  EXPECT_EQ(Run("PRINT IXSCAN F 'SMITH'"), "0\r\n");
  EXPECT_EQ(Run("PRINT INKEY"), "\r\n");  // both keys were taken
}

TEST_F(IxWalkTest, IxscanStopsAtTheCallersEsc) {
  auto port = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort& line = *port;
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  line.received = "\x1b";
  EXPECT_EQ(Run("PRINT IXSCAN F 'SMITH'"), "0\r\n");
  EXPECT_EQ(line.received, "");
}

TEST_F(SortedKeysTest, EveryStatementSeesWhatAnotherNodeWrote) {
  t.dir().Write("K.IX", IxFile(2, {{"AA", 1}, {"BB", 2}, {"CC", 3}}));
  Run("IXOPEN 'K.IX' F");
  EXPECT_EQ(Run("PRINT IXFIND F 'BB'"), " 2\r\n");
  // Rewritten in place, the same length, within the same moment.
  t.dir().Write("K.IX", IxFile(2, {{"AA", 7}, {"BB", 8}, {"CC", 9}}));
  EXPECT_EQ(Run("PRINT IXFIND F 'BB'"), " 8\r\n");
  EXPECT_EQ(Run("PRINT IXTOP F"), " 7\r\n");
  Run("IXSTITCH 'K.IX' 'DD' 4");
  EXPECT_EQ(Run("PRINT IXLAST F"), " 4\r\n");
  // The same for the older files, which are opened by name every time.
  t.dir().Write("OLD.IX", KeyFile({{"AA", 1}, {"BB", 2}}));
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'BB' 6"), " 2\r\n");
  t.dir().Write("OLD.IX", KeyFile({{"AA", 5}, {"BB", 6}}));
  EXPECT_EQ(Run("PRINT OSKIP '-1'"), " 5\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'BB' 6"), " 6\r\n");
  t.dir().Write("OLD.IX", "");
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'BB' 6"), " 0\r\n");
}

TEST_F(IxWalkTest, FileNumbersAboveFiftyAndUnopened) {
  EXPECT_EQ(t.RunError("IXTOP 51"), 9);
  EXPECT_EQ(t.RunError("IXFIND '-1' 'A'"), 9);
  EXPECT_EQ(t.RunError("IXTOP 7"), 52);
  EXPECT_EQ(t.RunError("IXTOP D"), 54);  // open, but not with IXOPEN
}

TEST_F(IxWalkTest, IxcloseClosesAndForgets) {
  Run("IXCLOSE F");
  EXPECT_EQ(t.Variable("F"), "");
  EXPECT_EQ(Run("PRINT FREEFILE"), " 2\r\n");
  EXPECT_EQ(t.RunError("IXTOP 2"), 52);
}

TEST_F(SortedKeysTest, IxopenBeyondFiftyIsOutOfRange) {
  t.dir().Write("K.IX", IxFile(2, {{"AB", 1}}));
  for (int i = 1; Run("PRINT FREEFILE") != " 51\r\n"; ++i)
    Run("OPEN 'O' X" + std::to_string(i) + " 'F" + std::to_string(i) + "'");
  EXPECT_EQ(t.RunError("IXOPEN 'K.IX' G"), 9);
  EXPECT_EQ(t.Variable("G"), " 51");
  EXPECT_EQ(Run("PRINT FREEFILE"), " 51\r\n");  // nothing was opened
}

TEST_F(SortedKeysTest, IxstitchStartsAnEmptyFileAsANewOne) {
  t.dir().Write("E.IX", "");
  EXPECT_EQ(t.RunError("IXSTITCH 'E.IX' 'AB' 1"), 5);
  EXPECT_EQ(t.dir().Read("E.IX"), "");
  Run("IXSTITCH 'E.IX' 'AB' 1 6");
  EXPECT_EQ(t.dir().Read("E.IX"), IxFile(2, {{"AB", 1}}));
}

TEST_F(SortedKeysTest, IxstitchCreatesAndAppends) {
  EXPECT_EQ(t.RunError("IXSTITCH 'S.IX' 'ABC' 7"), 5);
  EXPECT_FALSE(t.dir().Exists("S.IX"));
  EXPECT_EQ(t.RunError("IXSTITCH 'S.IX' 'ABC' 7 3"), 5);
  Run("IXSTITCH 'S.IX' 'ABCDEFGHIJKL' 7 14");
  EXPECT_EQ(t.dir().Read("S.IX"), IxFile(10, {{"ABCDEFGHIJ", 7}}));
  Run("IXSTITCH 'S.IX' 'AB' '-2' 30");  // the length of an existing file is its header's
  Run("IXSTITCH 'S.IX' 'ZZ' '70000'");
  EXPECT_EQ(t.dir().Read("S.IX"), IxFile(10, {{"ABCDEFGHIJ", 7}, {"AB", -2}, {"ZZ", 70000}}));
  Run("IXOPEN 'S.IX' F");
  EXPECT_EQ(Run("PRINT IXPREV F '/' IXLAST F"), "-2/ 70000\r\n");
}

TEST_F(SortedKeysTest, OfindFindsTheFirstOccurrenceAndOskipWalks) {
  t.dir().Write("OLD.IX", KeyFile({{"ADAMS", 11},
                                   {"BROWN", 12},
                                   {"JONES", 13},
                                   {"JONES", 14},
                                   {"KING", 15},
                                   {"SMITH", 16},
                                   {"WHITE", 17}}));
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'jones' 6"), " 13\r\n");
  EXPECT_EQ(Run("PRINT OSKIP 1"), " 14\r\n");
  EXPECT_EQ(Run("PRINT OSKIP 2"), " 16\r\n");
  EXPECT_EQ(Run("PRINT OSKIP '-5'"), " 11\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'OLD.IX' 'WHITE' 6"), " 17\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'ADAMS' 6"), " 11\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'OLD' 'KI' 6"), " 15\r\n");
  // Past the end an entry reads as record 0; before the first is an error.
  Run("PRINT OFIND 'OLD' 'WHITE' 6");
  EXPECT_EQ(Run("PRINT OSKIP 1"), " 0\r\n");
  EXPECT_EQ(Run("PRINT OSKIP 5"), " 0\r\n");
  Run("PRINT OFIND 'OLD' 'ADAMS' 6");
  EXPECT_EQ(t.RunError("PRINT OSKIP '-1'"), 63);
}

TEST_F(SortedKeysTest, OfindMisses) {
  t.dir().Write("OLD.IX", KeyFile({{"ADAMS", 11}, {"BROWN", 12}, {"JONES", 13}}));
  t.dir().Write("SHORT.IX", "ABC");
  for (const char* s :
       {"PRINT OFIND 'OLD' 'CARTER' 6", "PRINT OFIND 'OLD' 'ZZ' 6", "PRINT OFIND 'OLD' 'AAA' 6",
        "PRINT OFIND 'NONE' 'ADAMS' 6", "PRINT OFIND 'SHORT' 'A' 6"})
    EXPECT_EQ(Run(s), " 0\r\n") << s;
  EXPECT_FALSE(t.dir().Exists("NONE.IX"));
  EXPECT_EQ(Run("PRINT OSKIP 1"), " 0\r\n");  // OSKIP follows the last OFIND's file
  EXPECT_EQ(t.RunError("PRINT OFIND 'OLD' 'A' '-1'"), 5);
}

TEST_F(SortedKeysTest, OfindSkipsBackOverMatchesUntilAnAbsentEntry) {
  // The walk back stops at an absent entry with the key, which then counts
  // as not found; absent entries elsewhere only read as 0 through OSKIP.
  t.dir().Write(
      "Z.IX",
      KeyFile({{"AA", 1}, {"BB", 0}, {"BB", 3}, {"BB", 4}, {"CC", 0}, {"DD", 6}, {"EE", 7}}));
  EXPECT_EQ(Run("PRINT OFIND 'Z' 'BB' 6"), " 0\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'Z' 'DD' 6"), " 6\r\n");
  EXPECT_EQ(Run("PRINT OSKIP '-1'"), " 0\r\n");
  EXPECT_EQ(Run("PRINT OSKIP 2"), " 7\r\n");
}

// Renames, CHDIRs, names found without regard to case and links, each
// followed by an OFIND of a name that may now name another file.
void FindsItsFileAfreshWheneverTheNameMayNowNameAnother(test::TestHost& t) {
  namespace fs = std::filesystem;
  test::TempDir outside;
  auto keys = [](int32_t record) { return KeyFile({{"AA", record}, {"BB", record + 1}}); };
  fs::create_directory(t.dir().File("SUB"));
  t.dir().Write("OLD.IX", keys(10));
  t.dir().Write("SUB/OLD.IX", keys(20));
  t.dir().Write("NEW.IX", keys(30));
  t.dir().Write("low.ix", keys(40));
  struct Step {
    std::function<void()> change;
    std::string statement;
    std::string shows;  // empty: the statement raises error 76
  };
  const std::vector<Step> steps = {
      {[] {}, "PRINT OFIND 'OLD' 'AA' 6", " 10\r\n"},
      {[&] { fs::rename(t.dir().File("NEW.IX"), t.dir().File("OLD.IX")); },
       "PRINT OFIND 'OLD' 'AA' 6", " 30\r\n"},
      {[&] { t.Run("CHDIR 'SUB'"); }, "PRINT OFIND 'OLD' 'AA' 6", " 20\r\n"},
      {[&] { t.Run("CHDIR '\\'"); }, "PRINT OFIND 'OLD' 'AA' 6", " 30\r\n"},
      {[] {}, "PRINT OFIND 'C:\\SUB\\OLD' 'AA' 6", " 20\r\n"},
      // A name found without regard to case gives way to one written alike.
      {[] {}, "PRINT OFIND 'LOW' 'AA' 6", " 40\r\n"},
      {[&] { t.dir().Write("LOW.IX", keys(50)); }, "PRINT OFIND 'LOW' 'AA' 6", " 50\r\n"},
      // The same file, moved out of the drive and reached through a link in
      // its old place, is out of reach, a directory on the way or the file.
      {[] {}, "PRINT OFIND 'SUB\\OLD' 'AA' 6", " 20\r\n"},
      {[&] {
         fs::rename(t.dir().File("SUB"), outside.File("SUB"));
         fs::create_directory_symlink(outside.File("SUB"), t.dir().File("SUB"));
       },
       "PRINT OFIND 'SUB\\OLD' 'AA' 6", ""},
      {[] {}, "PRINT OFIND 'OLD' 'AA' 6", " 30\r\n"},
      {[&] {
         fs::rename(t.dir().File("OLD.IX"), outside.File("OLD.IX"));
         fs::create_symlink(outside.File("OLD.IX"), t.dir().File("OLD.IX"));
       },
       "PRINT OFIND 'OLD' 'AA' 6", ""},
      {[&] { fs::remove(t.dir().File("OLD.IX")); }, "PRINT OFIND 'OLD' 'AA' 6", " 0\r\n"},
      // A link that stays as it is while what it leads through moves out.
      {[&] {
         fs::create_directory(t.dir().File("REAL"));
         t.dir().Write("REAL/OLD.IX", keys(60));
         fs::create_directory_symlink(t.dir().File("REAL"), t.dir().File("LINK"));
       },
       "PRINT OFIND 'LINK\\OLD' 'AA' 6", " 60\r\n"},
      {[&] {
         fs::rename(t.dir().File("REAL"), outside.File("REAL"));
         fs::create_directory_symlink(outside.File("REAL"), t.dir().File("REAL"));
       },
       "PRINT OFIND 'LINK\\OLD' 'AA' 6", ""},
  };
  for (const Step& step : steps) {
    step.change();
    if (step.shows.empty())
      EXPECT_EQ(t.RunError(step.statement), 76) << step.statement;
    else
      EXPECT_EQ(t.Run(step.statement), step.shows) << step.statement;
  }
}

TEST_F(SortedKeysTest, OfindFindsItsFileAfreshWheneverTheNameMayNowNameAnother) {
  FindsItsFileAfreshWheneverTheNameMayNowNameAnother(t);
}

TEST_F(SortedKeysTest, OfindFindsItsFileAfreshAlsoWhereTheWayIsNotWatched) {
  t.host().db.sorted_keys.watch_names = false;
  FindsItsFileAfreshWheneverTheNameMayNowNameAnother(t);
}

// Makes a change to the files as another node would, from its own process.
// `change` returns false when a step of it failed.
void InAnotherProcess(const std::function<bool()>& change) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(change() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool WriteAt(const std::string& path, const std::string& bytes, off_t at) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  const bool done =
      fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size());
  return ::close(fd) == 0 && done;
}

bool NewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  const bool done = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  return ::close(fd) == 0 && done;
}

TEST(SortedKeysNodesTest, OfindSeesWhatAnotherProcessDidToTheFileSinceItsLastCall) {
  const std::string before = KeyFile({{"AA", 1}, {"BB", 2}, {"CC", 3}});
  const std::string after = KeyFile({{"AA", 7}, {"BB", 8}, {"CC", 9}});
  struct Case {
    const char* what;
    std::string name;   // as OFIND names it
    std::string check;  // the statement after the change
    std::string shows;
    std::function<bool(const test::TempDir&)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place", "OLD", "PRINT OFIND 'OLD' 'BB' 6", " 8\r\n",
       [&](const test::TempDir& d) { return WriteAt(d.File("OLD.IX"), after, 0); }},
      {"rewritten in place, then OSKIP", "OLD", "PRINT OSKIP 0", " 8\r\n",
       [&](const test::TempDir& d) { return WriteAt(d.File("OLD.IX"), after, 0); }},
      {"one record number changed", "OLD", "PRINT OFIND 'OLD' 'BB' 6", " 258\r\n",
       [&](const test::TempDir& d) { return WriteAt(d.File("OLD.IX"), "\x01", 17); }},
      {"grown", "OLD", "PRINT OFIND 'OLD' 'DD' 6", " 4\r\n",
       [&](const test::TempDir& d) {
         return WriteAt(d.File("OLD.IX"), KeyFile({{"DD", 4}}), off_t(before.size()));
       }},
      {"truncated", "OLD", "PRINT OFIND 'OLD' 'BB' 6", " 0\r\n",
       [&](const test::TempDir& d) { return ::truncate(d.File("OLD.IX").c_str(), 10) == 0; }},
      {"replaced by a rename", "OLD", "PRINT OFIND 'OLD' 'BB' 6", " 8\r\n",
       [&](const test::TempDir& d) {
         return NewFile(d.File("OLD.NEW"), after) &&
                ::rename(d.File("OLD.NEW").c_str(), d.File("OLD.IX").c_str()) == 0;
       }},
      {"deleted", "OLD", "PRINT OFIND 'OLD' 'BB' 6", " 0\r\n",
       [&](const test::TempDir& d) { return ::unlink(d.File("OLD.IX").c_str()) == 0; }},
      {"a directory on the way replaced", "SUB\\OLD", "PRINT OFIND 'SUB\\OLD' 'BB' 6", " 8\r\n",
       [&](const test::TempDir& d) {
         return ::rename(d.File("SUB").c_str(), d.File("SUB.OLD").c_str()) == 0 &&
                ::mkdir(d.File("SUB").c_str(), 0755) == 0 && NewFile(d.File("SUB/OLD.IX"), after);
       }},
  };
  for (bool watching : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (watching ? ", watched" : ", looked at each time"));
      test::TestHost t;
      SortedKeysState& state = t.host().db.sorted_keys;
      state.watch_names = watching;
      t.dir().Write("OLD.IX", before);
      t.dir().Write("SUB/OLD.IX", before);
      const std::string find = "PRINT OFIND '" + c.name + "' 'BB' 6";
      // The second call answers from what the first one found and read.
      EXPECT_EQ(t.Run(find), " 2\r\n");
      EXPECT_EQ(t.Run(find), " 2\r\n");
      if (watching) {
        struct statfs fs;
        ASSERT_EQ(::statfs(t.dir().path().c_str(), &fs), 0);
        bool watched = false;
        for (const KeyFileName& k : state.key_files) watched = watched || k.watch.watching();
        EXPECT_EQ(watched, ReportsEveryChange(int64_t(fs.f_type)));
      }
      InAnotherProcess([&] { return c.change(t.dir()); });
      EXPECT_EQ(t.Run(c.check), c.shows);
    }
  }
}

TEST(SortedKeysNodesTest, OfindKeepsTheFilesItGoesBetweenApart) {
  // Six files, more than are kept, each with its own record numbers; the
  // names are used in turn, back and forth, and two files change between.
  auto keys = [](int32_t base) {
    return KeyFile({{"AA", base + 1}, {"BB", base + 2}, {"CC", base + 3}, {"DD", base + 4}});
  };
  for (bool watching : {true, false}) {
    SCOPED_TRACE(watching ? "watched" : "looked at each time");
    test::TestHost t;
    t.host().db.sorted_keys.watch_names = watching;
    std::vector<int32_t> base;
    for (int32_t f = 0; f < 6; ++f) {
      t.dir().Write("F" + std::to_string(f) + ".IX", keys(100 * f));
      base.push_back(100 * f);
    }
    auto find = [&](int f, const char* key, int32_t offset) {
      SCOPED_TRACE("F" + std::to_string(f) + " " + key);
      EXPECT_EQ(t.Run("PRINT OFIND 'F" + std::to_string(f) + "' '" + key + "' 6"),
                " " + std::to_string(base[size_t(f)] + offset) + "\r\n");
      EXPECT_EQ(t.Run("PRINT OSKIP 1"),
                offset == 4 ? std::string(" 0\r\n")
                            : " " + std::to_string(base[size_t(f)] + offset + 1) + "\r\n");
    };
    for (int f : {0, 1, 0, 1, 2, 3, 0, 4, 5, 0, 1, 2, 3, 4, 5, 3, 2, 1, 0}) find(f, "BB", 2);
    for (int f : {0, 1, 2, 3}) find(f, "CC", 3);
    InAnotherProcess([&] {
      return NewFile(t.dir().File("NEW.IX"), keys(700)) &&
             ::rename(t.dir().File("NEW.IX").c_str(), t.dir().File("F1.IX").c_str()) == 0 &&
             WriteAt(t.dir().File("F2.IX"), keys(800), 0);
    });
    base[1] = 700;
    base[2] = 800;
    for (int f : {0, 1, 2, 3, 2, 1, 0}) find(f, "DD", 4);
    for (int f : {5, 4, 3, 2, 1, 0}) find(f, "AA", 1);
  }
}

TEST_F(SortedKeysTest, SearchesAnswerAlikeFromEntriesHeldAndFromTheDisk) {
  // 20,000 entries of 1,500 keys with gaps between them: the searches'
  // first steps are held between statements, the later ones are read.
  std::vector<std::pair<std::string, int32_t>> entries;
  for (int32_t r = 1; r <= 20000; ++r)
    entries.push_back({"K" + std::to_string(10000 + 2 * ((r * 7919) % 1500)), r});
  std::sort(entries.begin(), entries.end());
  t.dir().Write("BIG.IX", IxFile(6, entries));
  std::string old;
  for (const auto& [key, record] : entries) old += Padded(key, 6) + Int32(record);
  t.dir().Write("OLD.IX", old);
  for (size_t i = 0; i < SortedKeysState::kNamesKept; ++i)
    t.dir().Write("OTHER" + std::to_string(i) + ".IX", KeyFile({{"AA", 1}}));
  // Entries are held only once the files' times are too old to hide a
  // write, which no fake clock can bring about.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::vector<std::string> texts = {"K", "A", "Z", "K09999", "K13000", "K1", "K12", "K11111"};
  for (int k = 10000; k < 13010; k += 7) texts.push_back("K" + std::to_string(k));
  const auto ixfind = [](const std::string& text) { return "PRINT IXFIND F '" + text + "'"; };
  const auto ofind = [](const std::string& text, int length) {
    return "PRINT OFIND 'OLD' '" + text.substr(0, size_t(length)) + "' " + std::to_string(length);
  };
  // From the disk: a file opened afresh holds nothing, nor does OFIND
  // after as many other files as it keeps.
  std::vector<std::string> cold;
  for (const std::string& text : texts) {
    Run("IXOPEN 'BIG.IX' F");
    std::string out = Run(ixfind(text));
    Run("IXCLOSE F");
    for (int length : {6, 2}) {
      for (size_t i = 0; i < SortedKeysState::kNamesKept; ++i)
        Run("PRINT OFIND 'OTHER" + std::to_string(i) + "' 'AA' 6");
      out += Run(ofind(text, length));
    }
    cold.push_back(out);
  }
  // Held: one file searched for every text in turn, then the older file
  // read with one key length and then another.
  std::vector<std::string> held(texts.size());
  Run("IXOPEN 'BIG.IX' F");
  for (size_t i = 0; i < texts.size(); ++i) held[i] = Run(ixfind(texts[i]));
  for (int length : {6, 2})
    for (size_t i = 0; i < texts.size(); ++i) held[i] += Run(ofind(texts[i], length));
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(held[i], cold[i]) << texts[i];
}

TEST_F(SortedKeysTest, OfindOverAFractionalEntryCount) {
  // 3.5 entries: the three misses end the search before the half entry.
  const std::string half("DD\0\0\0", 5);
  t.dir().Write("H.IX", KeyFile({{"AA", 1}, {"BB", 2}, {"CC", 3}}) + half);
  EXPECT_EQ(Run("PRINT OFIND 'H' 'AA' 6"), " 1\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'H' 'BB' 6"), " 2\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'H' 'CC' 6"), " 3\r\n");
  EXPECT_EQ(Run("PRINT OFIND 'H' 'DD' 6"), " 0\r\n");
  // 1.5 entries: the second probe is held at 1.5 and reads entry 2, the
  // half entry, padded with zeros; going back from 1.5 passes entry 1 and
  // reaches entry 0, which is an error.
  t.dir().Write("H.IX", KeyFile({{"AA", 1}}) + half);
  EXPECT_EQ(Run("PRINT OFIND 'H' 'AA' 6"), " 1\r\n");
  EXPECT_EQ(t.RunError("PRINT OFIND 'H' 'DD' 6"), 63);
}

TEST_F(SortedKeysTest, FilesThatAreNotWhatTheirHeaderSays) {
  struct Case {
    const char* what;
    std::string bytes;
    int open_code;  // IXOPEN's error, 0 when it opens
  };
  const std::string good = IxFile(2, {{"AA", 1}, {"BB", 2}, {"CC", 3}});
  const Case cases[] = {
      {"empty", "", 62},
      {"shorter than the length", std::string("\x0e\x00", 2), 62},
      {"length 0", Int32(0) + "AAAA", 54},
      {"length 3", Int32(3) + "AAAA", 54},
      {"negative length", Int32(-6) + "AAAAAAAAAAAA", 54},
      {"length beyond the file", Int32(1000) + "AAAAAAAAAAAA", 62},
      {"huge length", Int32(0x7FFFFFFF) + "AA", 62},
      {"truncated inside an entry", good.substr(0, good.size() - 3), 0},
      {"length not matching the entries", Int32(5) + good.substr(4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.dir().Write("BAD.IX", c.bytes);
    EXPECT_EQ(t.RunError("IXOPEN 'BAD.IX' F"), c.open_code);
    if (c.open_code != 0) {
      if (!c.bytes.empty()) {
        EXPECT_EQ(t.RunError("IXSTITCH 'BAD.IX' 'K' 1 6"), c.open_code);
        EXPECT_EQ(t.dir().Read("BAD.IX"), c.bytes);
      }
      continue;
    }
    // Every statement either works or raises an error; none reads outside.
    for (const char* s : {"IXTOP F", "IXLAST F", "IXNEXT F", "IXNEXT F", "IXSKIP F 9",
                          "IXFIND F 'CC'", "IXFIND F 'ZZ'", "IXSCAN F 'C'", "IXEOF F"})
      t.RunError(s);
    Run("IXCLOSE F");
  }
  // Truncated inside the last entry: it is not counted, and reading it is an error.
  t.dir().Write("BAD.IX", good.substr(0, good.size() - 3));
  Run("IXOPEN 'BAD.IX' F");
  EXPECT_EQ(Run("PRINT IXLAST F"), " 2\r\n");
  EXPECT_EQ(t.RunError("IXNEXT F"), 62);
  EXPECT_EQ(Run("PRINT IXFIND F 'BB'"), " 2\r\n");
  EXPECT_EQ(Run("PRINT IXSCAN F 'CC'"), "0\r\n");
  EXPECT_EQ(t.RunError("IXOPEN 'MISSING.IX' G"), 53);
  EXPECT_FALSE(t.dir().Exists("MISSING.IX"));
}

}  // namespace
}  // namespace vortan
