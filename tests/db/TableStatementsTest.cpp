// The table statements through small scripts: USE and its messages, GET
// and PUT bounds, field names reaching the record, DELIMIT, record-map
// transfers, and a round trip with the python dBASE tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/DatabaseState.h"
#include "db/DbTestSupport.h"
#include "host/Host.h"
#include "platform/Files.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

using test::MakeTable;
using test::TestField;

const std::vector<TestField> kPeople = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 6, 2}, {"CITY", 'C', 8, 0}};

std::vector<std::string> PeopleRecords(int n) {
  std::vector<std::string> records;
  for (int i = 1; i <= n; ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-10s%6.2f%-8s", ("P" + std::to_string(i)).c_str(), i * 1.5,
                  "TOWN");
    records.push_back(buf);
  }
  return records;
}

class TableStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override { t.dir().Write("PEOPLE.DBF", MakeTable(kPeople, PeopleRecords(10))); }
  std::string Header(const std::string& file) { return t.dir().Read(file).substr(0, 32); }
  test::TestHost t;
};

TEST_F(TableStatementsTest, UseInCommandModeReportsTheCounts) {
  EXPECT_EQ(t.Run("USE 'people'"), " 3 fields in  10 records.\r\n");
  EXPECT_TRUE(t.host().database.table_open);
  EXPECT_EQ(t.host().database.record_count, 10);
  EXPECT_EQ(t.Run("PRINT ISOPEN NUMFLDS COUNT RECNUM"), "-1 3 10 0\r\n");
  // An extension given is kept.
  t.dir().Write("CUST.DAT", MakeTable({{"ID", 'C', 4, 0}}, {"A1"}));
  EXPECT_EQ(t.Run("USE 'cust.dat'"), " 1 fields in  1 records.\r\n");
  EXPECT_EQ(t.Run("USE ''"), "");
  EXPECT_EQ(t.Run("PRINT ISOPEN"), " 0\r\n");
  EXPECT_FALSE(t.host().database.table_open);
}

TEST_F(TableStatementsTest, UseMessages) {
  std::string no_fields = MakeTable({{"A", 'C', 1, 0}}, {});
  no_fields[8] = 33;  // header length 33: no room for a descriptor
  std::string bad_date = MakeTable(kPeople, {}, 95, 13, 1);
  t.dir().Write("EMPTY.DBF", "");
  t.dir().Write("NOFIELDS.DBF", no_fields);
  t.dir().Write("BADDATE.DBF", bad_date);
  // The counts stand as the failed open left them: the open table's until
  // the new header's counts are taken, which only a file without fields gets to.
  const struct {
    const char* statement;
    const char* message;
    const char* counts;
  } cases[] = {
      {"USE 'MISSING'", "Database file not found\r\n", " 3 fields in  10 records.\r\n"},
      {"USE 'EMPTY'", "Zero byte file\r\n", " 3 fields in  10 records.\r\n"},
      {"USE 'NOFIELDS'", "File has no fields\r\n", " 0 fields in  0 records.\r\n"},
      {"USE 'BADDATE'", "Not a dBASE database file\r\n", " 3 fields in  10 records.\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(t.RunError("USE 'PEOPLE'"), 0);
    std::string out = t.Run(c.statement);
    // The count line follows even a failure, and no table stays open.
    EXPECT_EQ(out, std::string(c.message) + c.counts) << c.statement;
    EXPECT_EQ(t.Run("PRINT ISOPEN"), " 0\r\n");
    EXPECT_EQ(t.Run("PRINT '[' DELIMIT ']'"), "[]\r\n") << "no fields to delimit without a table";
  }
}

TEST_F(TableStatementsTest, UseInAProgramPrintsNothing) {
  auto e = t.RunProgram({"USE 'PEOPLE'", "PRINT COUNT", "GET 3", "PRINT NAME '/' AMOUNT '/' CITY"});
  EXPECT_EQ(e.output, "RUN 'T'\r\n 10\r\nP3/ 4.5/TOWN\r\n");
}

TEST_F(TableStatementsTest, GetBoundsLeaveTheBufferAlone) {
  EXPECT_EQ(t.Run("GET 1"), "Database not open\r\n");
  EXPECT_EQ(t.Run("PUT 1"), "Database not open\r\n");
  t.Run("USE 'PEOPLE'");
  // A fresh buffer is blanks: fields read as the empty text.
  EXPECT_EQ(t.Run("PRINT '[' NAME ']' RECNUM"), "[] 0\r\n");
  EXPECT_EQ(t.Run("GET 4"), "");
  for (const char* get : {"GET 0", "GET 11", "GET '-3'", "GET 99999999999"}) {
    EXPECT_EQ(t.Run(get), "Invalid record number\r\n") << get;
    EXPECT_EQ(t.Run("PRINT NAME RECNO"), "P4 4\r\n") << get;
  }
  EXPECT_EQ(t.host().database.record_number, 4);
}

TEST_F(TableStatementsTest, FieldNamesReachTheRecord) {
  t.Run("USE 'PEOPLE'");
  t.Run("GET 2");
  t.Run("SET NAME 'JONATHAN SMITHSON'");
  t.Run("SET AMOUNT '3.14159'");
  // The field holds what fitted; a variable set from it carries the cut value.
  t.Run("SET X NAME");
  EXPECT_EQ(t.Variable("X"), "JONATHAN S");
  t.Run("SET Y AMOUNT");
  EXPECT_EQ(t.Variable("Y"), " 3.14");
  EXPECT_EQ(t.Variable("NAME"), "");  // the variable table is not used
  t.Run("SET AMOUNT '-2'");
  EXPECT_EQ(t.host().db.table.RecordBuffer.substr(12, 6), " -2.00");
  // Only whole field names match, not prefixes.
  t.Run("SET NAM 'V'");
  EXPECT_EQ(t.Variable("NAM"), "V");
  t.Run("PUT 2");
  std::string file = t.dir().Read("PEOPLE.DBF");
  EXPECT_EQ(file.substr(size_t(32 * 4 + 1 + 25 + 1), 24), "JONATHAN S -2.00TOWN    ");
  // Once the table is closed, the names are variables again.
  t.Run("USE ''");
  t.Run("SET NAME 'PLAIN'");
  EXPECT_EQ(t.Variable("NAME"), "PLAIN");
}

TEST_F(TableStatementsTest, PutAppendsOutsideTheTable) {
  t.Run("USE 'PEOPLE'");
  int expected = 10;
  // 0, a negative number, count + 1 and count + 7.
  for (std::string put : {"PUT 0", "PUT '-5'", "PUT 13", "PUT 20"}) {
    t.Run("SET NAME 'NEW'");
    EXPECT_EQ(t.Run(put), "") << put;
    ++expected;
    EXPECT_EQ(t.Run("PRINT COUNT RECNUM"),
              " " + std::to_string(expected) + " " + std::to_string(expected) + "\r\n")
        << put;
  }
  std::string head = Header("PEOPLE.DBF");
  EXPECT_EQ(test::GetLe(head, 4, 4), 14u);
  // The fake clock's date, the year as years since 1900.
  EXPECT_EQ(uint8_t(head[1]), 126);
  EXPECT_EQ(head[2], 12);
  EXPECT_EQ(head[3], 22);
  EXPECT_EQ(t.host().database.record_count, 14);
  // Rewriting a record in the middle leaves the count.
  t.Run("GET 3");
  t.Run("SET CITY 'ROME'");
  t.Run("PUT 3");
  EXPECT_EQ(t.Run("PRINT COUNT RECNUM"), " 14 3\r\n");
  t.Run("GET 1");
  t.Run("GET 3");
  EXPECT_EQ(t.Run("PRINT CITY"), "ROME\r\n");
}

TEST_F(TableStatementsTest, DelimitQuotesTextAndScalesNumbers) {
  t.dir().Write("D.DBF", MakeTable({{"NAME", 'C', 10, 0}, {"N", 'N', 5, 1}}, {"SMITH       2.5"}));
  t.Run("USE 'D'");
  t.Run("GET 1");
  t.Run("SET L DELIMIT");
  EXPECT_EQ(t.Variable("L"), "\"SMITH     \", 25");
}

TEST_F(TableStatementsTest, MappedGetAndPutMoveRecordsOfAScriptFile) {
  t.Run("USE 'PEOPLE'");
  t.dir().Write("R.DAT", "ALPHA     ONE       BETA      TWO       ");
  t.host().files.Put(3, File::Open(t.dir().File("R.DAT"), FileMode::kRandom, 20));
  t.Run("MAP CUST 20 10 NAME 10 CITY");
  t.Run("MAPPED");
  t.Run("GET CUST 3 2");
  EXPECT_EQ(t.Run("PRINT CUST.NAME '/' CUST.CITY"), "BETA      /TWO       \r\n");
  // The flag is spent: the next GET reads the table again.
  t.Run("GET 5");
  EXPECT_EQ(t.Run("PRINT NAME"), "P5\r\n");
  t.Run("SET CUST.CITY 'SIX'");
  t.Run("MAPPED");
  t.Run("PUT CUST 3 1");
  EXPECT_EQ(t.dir().Read("R.DAT").substr(0, 20), "BETA      SIX       ");
  EXPECT_EQ(t.Run("PRINT COUNT"), " 10\r\n");  // no table record was written
  // A record variable that does not exist.
  t.Run("MAPPED");
  EXPECT_EQ(t.RunError("GET NOSUCH 3 1"), 103);
}

// Debian's modules import only under the system interpreter.
constexpr const char* kPython = "/usr/bin/python3";

bool HasModules() {
  return std::system(
             (std::string(kPython) + " -c 'import dbf, dbfread' >/dev/null 2>&1").c_str()) == 0;
}

std::string RunPython(test::TestHost& t, const std::string& script, int& status) {
  t.dir().Write("script.py", script);
  std::string command = "cd " + t.dir().path() + " && " + kPython + " script.py 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return out;
}

TEST(TableStatementsInterop, ScriptChangesATablePythonWroteAndPythonReadsIt) {
  if (!HasModules()) GTEST_SKIP() << "python3-dbf or python3-dbfread not available";
  test::TestHost t;
  int status = 0;
  std::string out = RunPython(t, R"(
import dbf, datetime
t = dbf.Table('MEMBERS.DBF', 'NAME C(12); DUES N(7,2); JOINED D; ACTIVE L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('ADAMS', 10.5, datetime.date(1990, 4, 1), True))
t.append(('BAKER', -7.25, datetime.date(2020, 2, 29), False))
t.close()
)",
                              status);
  ASSERT_EQ(status, 0) << out;
  auto e = t.RunProgram({
      "USE 'MEMBERS'",
      "GET 2",
      "PRINT NAME '|' DUES '|' JOINED '|' ACTIVE",
      "SET DUES '99.5'",
      "PUT 2",
      "SET NAME 'CARTER'",
      "SET DUES '1234.567'",
      "SET JOINED '20261222'",
      "SET ACTIVE 'T'",
      "PUT 0",
      "PRINT COUNT",
  });
  EXPECT_EQ(e.output, "RUN 'T'\r\nBAKER|-7.25|20200229|F\r\n 3\r\n");
  t.Run("USE ''");
  out = RunPython(t, R"(
import dbfread
t = dbfread.DBF('MEMBERS.DBF')
print(t.date)
for r in t:
    print(r['NAME'], repr(r['DUES']), r['JOINED'], r['ACTIVE'])
)",
                  status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "2026-12-22\n"
            "ADAMS 10.5 1990-04-01 True\n"
            "BAKER 99.5 2020-02-29 False\n"
            "CARTER 1234.57 2026-12-22 True\n");
}

}  // namespace
}  // namespace vortan
