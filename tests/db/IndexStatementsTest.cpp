// The index and navigation statements through small scripts: CREATEI with
// its progress and ESC, INDEX, FIND by prefix and by scan, the walks past
// either end with DBEND on the same line, and PUT keeping the index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/BtreeIndex.h"
#include "db/DatabaseState.h"
#include "db/DbTestSupport.h"
#include "host/Host.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using test::MakeTable;

const std::vector<test::TestField> kFields = {{"NAME", 'C', 10, 0}, {"ZIP", 'C', 5, 0}};

std::string Rec(const std::string& name, const std::string& zip) {
  std::string r = name;
  r.resize(10, ' ');
  return r + zip;
}

// Record order differs from key order, so a walk shows which it follows.
const std::vector<std::string> kNames = {Rec("SMYTHE", "30000"), Rec("JONES", "10000"),
                                         Rec("smith", "20000"), Rec("BROWN", "40000"),
                                         Rec("TAYLOR", "50000")};

class IndexStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.dir().Write("NAMES.DBF", MakeTable(kFields, kNames));
    t.Run("USE 'NAMES'");
  }
  std::string Run(const std::string& s) { return t.Run(s); }
  std::string Name() { return t.Run("PRINT NAME"); }
  test::TestHost t;
};

TEST_F(IndexStatementsTest, CreateiOver2500RecordsInBatches) {
  std::vector<std::string> records;
  for (int i = 1; i <= 2500; ++i) {
    std::string zip = std::to_string(100000 - i).substr(1);  // descending keys
    records.push_back(Rec("N" + std::to_string(i), zip));
  }
  t.dir().Write("BIG.DBF", MakeTable(kFields, records));
  Run("USE 'BIG'");
  std::string out = Run("CREATEI 'zip.btx' 'zip'");
  // The clock stands still: the first count, then the last, then only CR LF.
  EXPECT_EQ(out, "\x1b[s 1\x1b[u\x1b[s 2500\x1b[u\r\n");
  EXPECT_EQ(Run("PRINT INDEXFIL '/' INDEXFLD"), "ZIP.BTX/ZIP\r\n");
  std::string head = t.dir().Read("ZIP.BTX").substr(0, 28);
  EXPECT_EQ(test::GetLe(head, 24, 4), 2500u);  // the key count, written by the close
  // The last record read stays loaded.
  EXPECT_EQ(Run("PRINT RECNUM"), " 2500\r\n");
  // Key order is the reverse of record order.
  Run("TOP");
  EXPECT_EQ(Run("PRINT RECNUM '/' ZIP"), " 2500/7500\r\n");
  Run("SKIP 1000");
  EXPECT_EQ(Run("PRINT RECNUM '/' ZIP"), " 1500/8500\r\n");
  Run("LAST");
  EXPECT_EQ(Run("PRINT RECNUM"), " 1\r\n");
  // In TTY mode the progress is one dot per record.
  Run("TTY");
  out = Run("CREATEI 'NAME' 'NAME'");
  EXPECT_EQ(out, std::string(2500, '.') + "\r\n");
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(IndexStatementsTest, CreateiCountsAtMostTenTimesASecond) {
  std::vector<std::string> records;
  for (int i = 1; i <= 20000; ++i) records.push_back(Rec("N" + std::to_string(i), "0"));
  t.dir().Write("BIG.DBF", MakeTable(kFields, records));
  Run("USE 'BIG'");
  // Every look at the clock finds 30 ms gone.
  t.clock().seconds_per_read = 0.03;
  const double start = t.clock().monotonic;
  std::string out = Run("CREATEI 'N' 'NAME'");
  const double elapsed = t.clock().monotonic - start;
  const int writes = Occurrences(out, "\x1b[s");
  EXPECT_LE(writes, int(elapsed * 10) + 2) << elapsed << " s";
  EXPECT_GE(writes, 10) << "the counter moves while the build runs";
  // Each write is one whole counter, the numbers rising, the last the count reached.
  int last = 0;
  for (size_t at = out.find("\x1b[s"); at != std::string::npos; at = out.find("\x1b[s", at + 1)) {
    size_t end = out.find("\x1b[u", at);
    ASSERT_NE(end, std::string::npos);
    int n = std::stoi(out.substr(at + 3, end - at - 3));
    EXPECT_GT(n, last);
    last = n;
  }
  EXPECT_EQ(last, 20000);
  EXPECT_EQ(out.substr(out.size() - 14), "\x1b[s 20000\x1b[u\r\n");
  // In TTY mode every record still has its dot, written in fewer pieces.
  Run("TTY");
  EXPECT_EQ(Run("CREATEI 'N' 'NAME'"), std::string(20000, '.') + "\r\n");
}

TEST_F(IndexStatementsTest, CreateiStopsAtEscWithWhatWasRead) {
  std::vector<std::string> records;
  for (int i = 1; i <= 2500; ++i) records.push_back(Rec("K" + std::to_string(i), "0"));
  t.dir().Write("BIG.DBF", MakeTable(kFields, records));
  Run("USE 'BIG'");
  // Every waiting key is read; the 1501st is ESC.
  t.console().Type(std::string(1500, 'x') + "\x1b");
  std::string out = Run("CREATEI 'K' 'NAME'");
  // The counter shows the last record read before the ESC.
  EXPECT_EQ(out.substr(out.size() - 24), "\x1b[s 1500\x1b[u\r\n*ABORTED*\r\n");
  // The 1500 records read before the ESC reached the file.
  EXPECT_EQ(test::GetLe(t.dir().Read("K.BTX"), 24, 4), 1500u);
  EXPECT_EQ(Run("PRINT INDEXFIL"), "K.BTX\r\n");
  EXPECT_TRUE(t.host().db.index.IndexWriteThrough);
}

// A look for a key is a system call on a real keyboard: a build with no
// key pressed looks now and then, not at every record, and an ESC that
// comes while it runs still stops it a few records on.
TEST_F(IndexStatementsTest, CreateiLooksForKeysNowAndThen) {
  std::vector<std::string> records;
  for (int i = 1; i <= 20000; ++i) records.push_back(Rec("K" + std::to_string(i), "0"));
  t.dir().Write("BIG.DBF", MakeTable(kFields, records));
  Run("USE 'BIG'");
  const long looks_before = t.console().waits;
  EXPECT_EQ(Run("CREATEI 'K' 'NAME'").find("ABORTED"), std::string::npos);
  EXPECT_LE(t.console().waits - looks_before, 20000 / 32);
  EXPECT_EQ(test::GetLe(t.dir().Read("K.BTX"), 24, 4), 20000u);

  // The clock moves at each of the counter's looks, every 64 records.
  t.clock().seconds_per_read = 0.01;
  t.console().TypeAt(t.clock().monotonic + 0.5, "\x1b");
  std::string out = Run("CREATEI 'K' 'NAME'");
  EXPECT_NE(out.find("*ABORTED*"), std::string::npos);
  const uint32_t taken = test::GetLe(t.dir().Read("K.BTX"), 24, 4);
  EXPECT_GT(taken, 1000u);
  EXPECT_LT(taken, 3300u) << "ESC came with record 3200";
}

TEST_F(IndexStatementsTest, CreateiKeepsEqualKeysInRecordOrder) {
  std::vector<std::string> records;
  for (int i = 1; i <= 2345; ++i) records.push_back(Rec(i % 7 ? "same" : "OTHER", "0"));
  t.dir().Write("EQ.DBF", MakeTable(kFields, records));
  Run("USE 'EQ'");
  Run("CREATEI 'EQ' 'NAME'");
  // Every OTHER first, then every SAME, each run in record order.
  std::vector<int32_t> expected;
  for (const char* name : {"OTHER", "SAME"})
    for (int i = 1; i <= 2345; ++i)
      if ((i % 7 ? "SAME" : "OTHER") == std::string(name)) expected.push_back(i);
  std::vector<int32_t> walked;
  IndexState& index = t.host().db.index;
  for (IndexResult r = IndexOp(index, t.host().drives, "EQ.BTX", "F", "", ""); r.ok;
       r = IndexOp(index, t.host().drives, "EQ.BTX", "N", "", ""))
    walked.push_back(int32_t(test::GetLe(r.data, 0, 4)));
  EXPECT_EQ(walked, expected);
  // FIND lands on the first record of a run of equal keys.
  Run("FIND 'SAME'");
  EXPECT_EQ(Run("PRINT RECNUM"), " 1\r\n");
}

// Keys go into the index upper-cased by the host's rule: a to z and the
// seven accented letters; every other byte as it is.
TEST_F(IndexStatementsTest, CreateiUpperCasesKeysAsTheHostDoes) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"az{~", "AZ{~"},
      {"\x84\x94\x81\x82", "\x8E\x99\x9A\x90"},
      {"\xA4\x86\x87", "\xA5\x8F\x80"},
      {"\x8E\xE1\xFF`", "\x8E\xE1\xFF`"},
  };
  std::vector<std::string> records;
  for (const auto& [name, key] : names) records.push_back(Rec(name, "0"));
  t.dir().Write("UP.DBF", MakeTable(kFields, records));
  Run("USE 'UP'");
  Run("CREATEI 'UP' 'NAME'");
  IndexState& index = t.host().db.index;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string key = names[i].second;
    key.resize(10, ' ');
    IndexResult r = IndexOp(index, t.host().drives, "UP.BTX", "S", key, "");
    EXPECT_TRUE(r.ok && r.key == key && test::GetLe(r.data, 0, 4) == i + 1) << i;
  }
}

TEST_F(IndexStatementsTest, CreateiAndIndexMessages) {
  const struct {
    std::vector<std::string> before;
    std::string statement, message;
  } cases[] = {
      {{"USE ''"}, "CREATEI 'X' 'NAME'", "Database not open\r\n"},
      {{}, "CREATEI 'X' 'NOPE'", "Invalid Field name\r\n"},
      {{}, "CREATEI 'NODIR\\X' 'NAME'", "Cannot create file\r\n"},
      {{"USE ''"}, "INDEX 'X' 'NAME'", "Database not open\r\n"},
      {{}, "INDEX 'MISSING' 'NAME'", "Index file not found\r\n"},
      {{"CREATEI 'N' 'NAME'"}, "INDEX 'N' 'NOPE'", "Invalid Field Name\r\n"},
      {{}, "INDEX", ""},
  };
  for (const auto& c : cases) {
    test::TestHost h;
    h.dir().Write("NAMES.DBF", MakeTable(kFields, kNames));
    h.Run("USE 'NAMES'");
    for (const auto& b : c.before) h.Run(b);
    EXPECT_EQ(h.Run(c.statement).substr(h.Run("").size()), c.message) << c.statement;
  }
}

TEST_F(IndexStatementsTest, CreateiStopsWhereTheFileEndsBeforeItsCount) {
  std::string table = MakeTable(kFields, kNames);
  table[4] = char(0xff), table[5] = char(0xff), table[6] = char(0xff), table[7] = 0x7f;
  t.dir().Write("LIAR.DBF", table);
  Run("USE 'LIAR'");
  std::string out = Run("CREATEI 'L' 'NAME'");
  EXPECT_EQ(out.substr(out.size() - 24), "Error reading database\r\n");
  // The five records, and a sixth cut off after its first byte (the end mark).
  EXPECT_EQ(test::GetLe(t.dir().Read("L.BTX"), 24, 4), 6u);
  EXPECT_EQ(Run("PRINT RECNUM"), " 6\r\n");
}

TEST_F(IndexStatementsTest, IndexDefaultsTheFieldToTheFileName) {
  Run("CREATEI 'ZIP' ''");
  EXPECT_EQ(Run("PRINT INDEXFLD"), "ZIP\r\n");
  Run("INDEX");
  EXPECT_EQ(Run("PRINT '[' INDEXFIL ']'"), "[]\r\n");
  t.dir().Write("NAM.BTX", t.dir().Read("ZIP.BTX"));
  // NAM is a prefix of the field NAME; the index file is used as it is.
  EXPECT_EQ(Run("INDEX 'NAM'"), "");
  EXPECT_EQ(Run("PRINT INDEXFIL '/' INDEXFLD"), "NAM.BTX/NAM\r\n");
  // Right after INDEX, NEXT starts at the first key.
  Run("NEXT");
  EXPECT_EQ(Run("PRINT ZIP"), "10000\r\n");
}

TEST_F(IndexStatementsTest, FindByPrefix) {
  Run("CREATEI 'NAMES' 'NAME'");
  const struct {
    const char* find;
    const char* output;
    const char* name;  // the record loaded afterwards
    bool found;
  } cases[] = {
      {"FIND 'SM'", "", "smith", true},
      {"FIND 'smy'", "", "SMYTHE", true},
      {"FIND 'JONES'", "", "JONES", true},
      {"FIND 'SMZ'", "Not found\r\n", "TAYLOR", false},  // the next larger key's record
      {"FIND 'A'", "Not found\r\n", "BROWN", false},
      {"FIND ''", "", "BROWN", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.find), c.output) << c.find;
    EXPECT_EQ(Name(), std::string(c.name) + "\r\n") << c.find;
    EXPECT_EQ(t.host().database.found, c.found) << c.find;
    EXPECT_EQ(Run("PRINT '@FOUND()'"), std::string(c.found ? "1" : "0") + "\r\n") << c.find;
  }
  // Past the last key nothing is loaded.
  Run("GET 2");
  EXPECT_EQ(Run("FIND 'ZZ'"), "Not found\r\n");
  EXPECT_EQ(Name(), "JONES\r\n");
  // NEXT continues in key order from the found key.
  Run("FIND 'JO'");
  Run("NEXT");
  EXPECT_EQ(Name(), "smith\r\n");
}

TEST_F(IndexStatementsTest, FindWithoutAnIndexScans) {
  t.console().Type("n\r");
  EXPECT_EQ(Run("FIND 'BROWN'"), "\r\nIndex not open, scan database? (Y/N): n\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 0\r\n");
  t.console().Type("y\r");
  Run("FIND 'BROWN'");
  EXPECT_EQ(Run("PRINT RECNUM"), " 4\r\n");
  EXPECT_TRUE(t.host().database.found);
  // Exact characters: a lower-case record is not found by upper case.
  t.console().Type("Y\rk");
  std::string out = Run("FIND 'SMITH'");
  EXPECT_NE(out.find("Not Found.  Press a key...\r\n"), std::string::npos) << out;
  EXPECT_EQ(Run("PRINT RECNUM"), " 5\r\n");
  EXPECT_TRUE(t.host().database.found);  // after a scan the flag is always set
  EXPECT_EQ(Run("USE ''"), "");
  EXPECT_EQ(Run("FIND 'X'"), "FIND error\r\n");
}

TEST_F(IndexStatementsTest, WalkWithoutAnIndexClampsAtTheEnds) {
  Run("GET 3");
  EXPECT_EQ(Run("PRINT DBEND SKIP 10"), "Can't SKIP\r\n-1\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 5\r\n");
  EXPECT_EQ(Run("PRINT DBEND"), " 0\r\n");  // a new line starts at 0
  EXPECT_EQ(Run("PRINT DBEND PREV"), " 0\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 4\r\n");
  EXPECT_EQ(Run("PRINT DBEND SKIP '-9'"), "Can't SKIP\r\n-1\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 1\r\n");
  EXPECT_EQ(Run("SKIP 0"), "");
  EXPECT_EQ(Run("PRINT RECNUM"), " 1\r\n");
  EXPECT_EQ(Run("SKIP 40000"), "SKIP out of range\r\n");
  EXPECT_EQ(Run("SKIP '-32768'"), "SKIP out of range\r\n");
  // A failed move earlier on the line is overwritten by a later SKIP.
  EXPECT_EQ(Run("PRINT DBEND SKIP 1 NEXT SKIP '-5'"), "Can't SKIP\r\n 0\r\n");
  // LAST marks the end status; BOTTOM and FIRST are the same statements.
  EXPECT_EQ(Run("PRINT DBEND BOTTOM"), "-1\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 5\r\n");
  EXPECT_EQ(Run("PRINT DBEND FIRST"), " 0\r\n");
  EXPECT_EQ(Run("PRINT RECNUM"), " 1\r\n");
  Run("USE ''");
  EXPECT_EQ(Run("TOP"), "Database error\r\n");
  EXPECT_EQ(Run("NEXT"), "Can't SKIP\r\n");
}

TEST_F(IndexStatementsTest, WalkWithAnIndexRunsOffAndStartsAgain) {
  Run("CREATEI 'NAMES' 'NAME'");
  Run("LAST");
  EXPECT_EQ(Name(), "TAYLOR\r\n");
  EXPECT_EQ(Run("PRINT DBEND NEXT"), "Can't SKIP\r\n-1\r\n");
  EXPECT_EQ(Name(), "TAYLOR\r\n");  // the record stays as it was
  EXPECT_EQ(Run("PRINT DBEND"), " 0\r\n");
  // Off the end there is no position: the next NEXT is the first key.
  Run("NEXT");
  EXPECT_EQ(Name(), "BROWN\r\n");
  EXPECT_EQ(Run("PREVIOUS"), "Can't SKIP\r\n");
  Run("PREV");
  EXPECT_EQ(Name(), "TAYLOR\r\n");
  Run("TOP");
  Run("SKIP 2");
  EXPECT_EQ(Name(), "smith\r\n");
  EXPECT_EQ(Run("SKIP 0"), "");
  EXPECT_EQ(Name(), "smith\r\n");
  EXPECT_EQ(Run("PRINT DBEND SKIP 5"), "Can't SKIP\r\n-1\r\n");
  EXPECT_EQ(Name(), "smith\r\n");
  // Without an index the walk is by record number again.
  Run("INDEX");
  Run("GET 1");
  Run("NEXT");
  EXPECT_EQ(Name(), "JONES\r\n");
}

TEST_F(IndexStatementsTest, TopAndLastReportEmptyIndexesAndBadEntries) {
  t.dir().Write("EMPTY.DBF", MakeTable(kFields, {}));
  Run("USE 'EMPTY'");
  Run("CREATEI 'E' 'NAME'");
  EXPECT_EQ(Run("TOP"), "");  // no key: nothing output or loaded
  EXPECT_EQ(Run("LAST"), "");
  // Entries pointing past the table.
  Run("USE 'NAMES'");
  Run("CREATEI 'NAMES' 'NAME'");
  Run("USE 'EMPTY'");
  Run("INDEX 'NAMES' 'NAME'");
  EXPECT_EQ(Run("TOP"), "Index error\r\n");
  EXPECT_EQ(Run("LAST"), "Index error\r\n");
}

TEST_F(IndexStatementsTest, PutAddsTheKeyOfTheRecordWritten) {
  Run("CREATEI 'NAMES' 'NAME'");
  Run("SET NAME 'aaron'");
  Run("SET ZIP '99999'");
  EXPECT_EQ(Run("PUT 0"), "");
  Run("TOP");
  EXPECT_EQ(Run("PRINT RECNUM NAME"), " 6aaron\r\n");
  // A rewrite adds a second entry for the same record.
  Run("GET 2");
  Run("SET NAME 'ZED'");
  Run("PUT 2");
  Run("LAST");
  EXPECT_EQ(Run("PRINT RECNUM NAME"), " 2ZED\r\n");
  EXPECT_EQ(test::GetLe(t.dir().Read("NAMES.BTX"), 24, 4), 7u);
  // An index field the table does not have.
  t.dir().Write("OTHER.DBF", MakeTable({{"CODE", 'C', 3, 0}}, {"ABC"}));
  Run("USE 'OTHER'");
  EXPECT_EQ(Run("PUT 1"), "Error updating index file\r\n");
  EXPECT_EQ(test::GetLe(t.dir().Read("NAMES.BTX"), 24, 4), 7u);
}

TEST_F(IndexStatementsTest, NavigationInAProgram) {
  Run("CREATEI 'NAMES' 'NAME'");
  auto e = t.RunProgram({
      "TOP",
      "AGAIN PROMPT NAME ' '",
      "IF DBEND NEXT : GOTO FINISH : ENDIF",
      "GOTO AGAIN",
      "FINISH PRINT",
  });
  EXPECT_EQ(e.output, "RUN 'T'\r\nBROWN JONES smith SMYTHE TAYLOR Can't SKIP\r\n\r\n");
}

}  // namespace
}  // namespace vortan
