// Tables and indexes that several nodes share: every append reads the
// count, writes the record and raises the header under the table's lock,
// every index change is made on the index file as it is under its lock,
// and readers count what other nodes appended. Real processes of the
// executable append at once; a node that gets in first is played by a
// hook that runs just before a lock is taken.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>

#include "db/BtreeIndex.h"
#include "db/DatabaseState.h"
#include "db/DbTestSupport.h"
#include "db/DbfTable.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using test::GetLe;
using test::MakeTable;
using test::TempDrive;

const CalendarDate kToday{2026, 3, 9};
const std::vector<test::TestField> kFields = {
    {"NODE", 'C', 1, 0}, {"SEQ", 'N', 4, 0}, {"LABEL", 'C', 12, 0}};

void Fill(TableState& t, const std::string& node, int seq) {
  bool nf;
  std::string v = node;
  SetFieldText(t, "NODE", v, nf);
  SetFieldNumber(t, "SEQ", seq, nf);
  v = "N" + node + "-" + std::to_string(seq);
  SetFieldText(t, "LABEL", v, nf);
}

std::string Tag(const TableState& t) {
  bool nf;
  return FieldText(t, "LABEL", nf);
}

TEST(SharedTableTest, AnAppendTakesTheCountOnlyOnceItHoldsTheLock) {
  TempDrive drive;
  drive.Write("S.DBF", MakeTable(kFields, {}));
  TableState mine, other;
  ASSERT_EQ(OpenTable(mine, drive.drives(), "S"), OpenResult::kOpened);
  ASSERT_EQ(OpenTable(other, drive.drives(), "S"), OpenResult::kOpened);
  // The other node appends between this node's decision to append and its
  // lock: the count this node has cached (0) is already stale.
  int ins = 0;
  mine.file->SetBeforeLock([&] {
    if (ins++ != 0) return;
    Fill(other, "B", 1);
    int32_t n = 0;
    ASSERT_EQ(WriteRecord(other, n, kToday), RecordResult::kOk);
    EXPECT_EQ(n, 1);
  });
  Fill(mine, "A", 1);
  int32_t n = 0;
  ASSERT_EQ(WriteRecord(mine, n, kToday), RecordResult::kOk);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(mine.RecordCount, 2);
  std::string file = drive.Read("S.DBF");
  EXPECT_EQ(GetLe(file, 4, 4), 2u);
  ASSERT_EQ(ReadRecord(mine, 1), RecordResult::kOk);
  EXPECT_EQ(Tag(mine), "NB-1        ");
  ASSERT_EQ(ReadRecord(mine, 2), RecordResult::kOk);
  EXPECT_EQ(Tag(mine), "NA-1        ");
  // The other node's reader sees this node's record too.
  ASSERT_EQ(ReadRecord(other, 2), RecordResult::kOk);
  EXPECT_EQ(other.RecordCount, 2);
}

TEST(SharedTableTest, IndexChangesFromTwoEnginesAllStay) {
  TempDrive drive;
  IndexState a, b;
  auto op = [&](IndexState& s, const char* o, const std::string& key, int n) {
    return IndexOp(s, drive.drives(), "S.BTX", o, key, RecordData(n));
  };
  ASSERT_TRUE(op(a, "C", "KKKKKK", 0).ok);
  // Enough keys that the root splits while both engines hold blocks.
  for (int i = 0; i < 120; ++i) {
    IndexState& s = i % 3 == 0 ? b : a;
    ASSERT_TRUE(op(s, "A", "K" + std::to_string(1000 + i), i).ok) << i;
  }
  ASSERT_TRUE(op(b, "D", "K1001", 1).ok);
  EXPECT_FALSE(op(a, "U", "K1002", 99).ok) << "a sees b's key";
  // Closing an engine with nothing of its own pending leaves the header alone.
  ASSERT_TRUE(op(a, "Q", "", 0).ok);
  std::set<std::string> keys;
  IndexState reader;
  for (IndexResult r = op(reader, "F", "", 0); r.ok; r = op(reader, "N", "", 0))
    keys.insert(r.key.substr(0, 5));
  EXPECT_EQ(keys.size(), 119u);
  EXPECT_EQ(keys.count("K1001"), 0u);
  EXPECT_EQ(GetLe(drive.Read("S.BTX"), 24, 4), 119u);
  // A walk under way sees keys another engine adds ahead of it.
  ASSERT_TRUE(op(reader, "S", "K1118", 0).ok);
  ASSERT_TRUE(op(b, "A", "K1118X", 500).ok);
  EXPECT_EQ(op(reader, "N", "", 0).key.substr(0, 6), "K1118X");
  // So does a search after changes that leave every count as it was.
  ASSERT_TRUE(op(reader, "S", "K1110", 0).ok);
  ASSERT_TRUE(op(b, "A", "K1110Z", 600).ok);
  ASSERT_TRUE(op(b, "D", "K1110", 110).ok);
  IndexResult r = op(reader, "S", "K1110", 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.key.substr(0, 6), "K1110Z");
}

TEST(SharedTableTest, StatementsCountWhatOtherNodesAppended) {
  test::TestHost t;
  std::vector<std::string> records;
  for (int i = 1; i <= 3; ++i)
    records.push_back("A" + std::string(4, ' ') + "R" + std::to_string(i));
  t.dir().Write("S.DBF", MakeTable(kFields, records));
  t.Run("USE 'S'");
  t.Run("GET 3");
  DriveMap drives(t.dir().path(), [](const std::string&) { return std::string(); });
  TableState other;
  ASSERT_EQ(OpenTable(other, drives, "S"), OpenResult::kOpened);
  for (int i = 4; i <= 5; ++i) {
    Fill(other, "B", i);
    int32_t n = 0;
    ASSERT_EQ(WriteRecord(other, n, kToday), RecordResult::kOk);
  }
  EXPECT_EQ(t.Run("PRINT COUNT"), " 5\r\n");
  EXPECT_EQ(t.Run("NEXT"), "");
  EXPECT_EQ(t.Run("PRINT RECNUM LABEL"), " 4NB-4\r\n");
  Fill(other, "B", 6);
  int32_t n = 0;
  ASSERT_EQ(WriteRecord(other, n, kToday), RecordResult::kOk);
  t.Run("LAST");
  EXPECT_EQ(t.Run("PRINT RECNUM LABEL"), " 6NB-6\r\n");
  EXPECT_EQ(t.Run("SKIP 1"), "Can't SKIP\r\n");
}

// ---- real processes ----

constexpr const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

bool HasDbfread() {
  return std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0;
}

// Starts every node at once, then waits for them all; the outputs.
std::vector<std::string> RunNodes(const test::TempDir& dir, int nodes) {
  std::vector<FILE*> pipes;
  for (int n = 1; n <= nodes; ++n) {
    std::string keys = "K" + std::to_string(n) + ".IN";
    dir.Write(keys, "RUN 'W" + std::to_string(n) + "'\r");
    std::string cmd = "cd '" + dir.path() + "' && '" VORTAN_BINARY "' < " + keys + " 2>&1";
    pipes.push_back(::popen(cmd.c_str(), "r"));
  }
  std::vector<std::string> outputs;
  for (FILE* p : pipes) {
    std::string out;
    char buf[4096];
    size_t got;
    while (p && (got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int status = p ? ::pclose(p) : -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    outputs.push_back(out);
  }
  return outputs;
}

TEST(SharedTableTest, FourNodesAppendingLoseNoRecordAndNoKey) {
  constexpr int kNodes = 4, kEach = 500;
  test::TempDir dir;
  dir.Write("VORTAN.CFG", kConfig);
  dir.Write("SHARED.DBF", MakeTable(kFields, {}));
  DriveMap drives(dir.path(), [](const std::string&) { return std::string(); });
  {
    IndexState index;
    ASSERT_TRUE(IndexOp(index, drives, "SHARED.BTX", "C", std::string(12, ' '), RecordData(0)).ok);
  }
  for (int n = 1; n <= kNodes; ++n) {
    std::string node = std::to_string(n);
    dir.Write("W" + node + ".PRO",
              "USE 'SHARED'\r\nINDEX 'SHARED.BTX' 'LABEL'\r\nSET I 0\r\n"
              "LOOP INCR I\r\n"
              "SET NODE '" +
                  node + "'\r\nSET SEQ I\r\nSET LABEL 'N" + node +
                  "-' & LTRIM I\r\n"
                  "PUT 0\r\n"
                  "IF CALC I<" +
                  std::to_string(kEach) +
                  " : GOTO LOOP\r\n"
                  "PRINT 'done'\r\nQUIT\r\n");
  }
  for (const std::string& out : RunNodes(dir, kNodes)) {
    EXPECT_NE(out.find("done\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error updating index file"), std::string::npos) << out;
  }

  // The header counts every record, and every record is whole: its
  // deletion flag blank, its fields those its node wrote.
  const std::string file = dir.Read("SHARED.DBF");
  const size_t header_length = GetLe(file, 8, 2), record_length = GetLe(file, 10, 2);
  ASSERT_EQ(GetLe(file, 4, 4), uint32_t(kNodes * kEach));
  ASSERT_EQ(file.size(), header_length + kNodes * kEach * record_length + 1);
  EXPECT_EQ(file.back(), '\x1a');
  std::map<std::string, int> seen;
  for (int r = 0; r < kNodes * kEach; ++r) {
    std::string rec = file.substr(header_length + size_t(r) * record_length, record_length);
    ASSERT_EQ(rec[0], ' ') << "record " << r + 1;
    std::string node = rec.substr(1, 1);
    int seq = std::stoi(rec.substr(2, 4));
    std::string tag = "N" + node + "-" + std::to_string(seq);
    tag.resize(12, ' ');
    ASSERT_EQ(rec.substr(6, 12), tag) << "record " << r + 1;
    ++seen[tag];
  }
  EXPECT_EQ(seen.size(), size_t(kNodes * kEach));

  // Every key leads to its record.
  IndexState index;
  TableState table;
  ASSERT_EQ(OpenTable(table, drives, "SHARED"), OpenResult::kOpened);
  int walked = 0;
  for (IndexResult r = IndexOp(index, drives, "SHARED.BTX", "F", "", ""); r.ok;
       r = IndexOp(index, drives, "SHARED.BTX", "N", "", ""))
    ++walked;
  EXPECT_EQ(walked, kNodes * kEach);
  for (const auto& [tag, times] : seen) {
    IndexResult r = IndexOp(index, drives, "SHARED.BTX", "S", tag, "");
    ASSERT_TRUE(r.ok) << tag;
    ASSERT_EQ(ReadRecord(table, int32_t(GetLe(r.data, 0, 4))), RecordResult::kOk);
    ASSERT_EQ(Tag(table), tag);
  }

  // Other programs read the table whole.
  if (!HasDbfread()) GTEST_SKIP() << "python3-dbfread not available";
  dir.Write("count.py",
            "import dbfread\n"
            "t = dbfread.DBF('SHARED.DBF')\n"
            "rows = list(t)\n"
            "print(len(rows), len(set(r['LABEL'] for r in rows)), len(t.deleted))\n");
  FILE* p = ::popen(("cd '" + dir.path() + "' && /usr/bin/python3 count.py 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  ::pclose(p);
  EXPECT_EQ(out, "2000 2000 0\n");
}

}  // namespace
}  // namespace vortan
