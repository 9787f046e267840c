// Tables exchanged with the dBASE tools people use: python3-dbf writes
// tables the host reads, python3-dbfread reads tables the host wrote.
#include <gtest/gtest.h>

#include <cstdio>

#include "db/DbTestSupport.h"
#include "db/DbfTable.h"

namespace vortan {
namespace {

using test::TempDrive;

// Debian's modules import only under the system interpreter.
constexpr const char* kPython = "/usr/bin/python3";

std::string RunPython(const TempDrive& drive, const std::string& script, int* status = nullptr) {
  drive.Write("script.py", script);
  std::string command = std::string(kPython) + " " + drive.Path("script.py") + " 2>&1";
  std::string out;
  FILE* p = popen(("cd " + drive.dir() + " && " + command).c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Tries the import in a separate process; a missing interpreter also gives a nonzero status, so
// the tests skip instead of failing.
bool HasModule(const std::string& module) {
  std::string command = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A fixed date keeps the output predictable: WriteRecord receives it, and dbfread later reports it
// as the table's date.
const CalendarDate kToday{2026, 3, 9};

// Both tests start from these two records. The AMOUNT column is 8 wide with 2 decimals, which
// decides the rounding and the delimited form expected below.
const char* kWritePeople = R"(
import dbf, datetime
t = dbf.Table('PEOPLE.DBF', 'NAME C(10); AMOUNT N(8,2); BORN D; MEMBER L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('SMITH', 12.5, datetime.date(1970, 5, 17), True))
t.append(('JONES', -3.25, datetime.date(2001, 1, 2), False))
t.close()
)";

TEST(DbfInterop, HostReadsWhatPythonDbfWrote) {
  if (!HasModule("dbf")) GTEST_SKIP() << "python3-dbf not available";
  TempDrive drive;
  int status = 0;
  std::string out = RunPython(drive, kWritePeople, &status);
  ASSERT_EQ(status, 0) << out;
  TableState table;
  // The name is given in lower case and without extension, yet must find PEOPLE.DBF.
  ASSERT_EQ(OpenTable(table, drive.drives(), "people"), OpenResult::kOpened);
  EXPECT_GE(table.TableHeader[1], 100);  // today's tools write years since 1900
  EXPECT_EQ(table.FieldCount, 4);
  EXPECT_EQ(table.RecordCount, 2);
  bool nf;
  ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  // Text comes back at the full column width, so SMITH carries five trailing spaces.
  EXPECT_EQ(FieldText(table, "NAME", nf), "SMITH     ");
  EXPECT_FLOAT_EQ(FieldNumber(table, "AMOUNT", nf), 12.5f);
  EXPECT_EQ(FieldText(table, "BORN", nf), "19700517");
  EXPECT_EQ(FieldText(table, "MEMBER", nf), "T");
  ASSERT_EQ(ReadRecord(table, 2), RecordResult::kOk);
  EXPECT_FLOAT_EQ(FieldNumber(table, "AMOUNT", nf), -3.25f);
  // The delimited form keeps the padding inside the quotes and writes the number without its
  // decimal point, so -3.25 appears as -325.
  EXPECT_EQ(DelimitedRecord(table), "\"JONES     \",-325,\"20010102\",\"F\"");
}

TEST(DbfInterop, PythonReadsWhatTheHostWrote) {
  if (!HasModule("dbf") || !HasModule("dbfread")) GTEST_SKIP() << "python3-dbf(read) not available";
  TempDrive drive;
  int status = 0;
  std::string out = RunPython(drive, kWritePeople, &status);
  ASSERT_EQ(status, 0) << out;
  TableState table;
  ASSERT_EQ(OpenTable(table, drive.drives(), "PEOPLE"), OpenResult::kOpened);
  bool nf;
  // Two appended records, starting from an empty buffer and from a read one.
  for (const char* name : {"BROWN", "GREEN"}) {
    std::string value = name;
    SetFieldText(table, "NAME", value, nf);
    // 1234.567 has more decimals than the column holds and must reach Python as 1234.57.
    SetFieldNumber(table, "AMOUNT", name[0] == 'B' ? 1234.567 : -0.5, nf);
    value = name[0] == 'B' ? "19991231" : "20260309";
    SetFieldText(table, "BORN", value, nf);
    value = name[0] == 'B' ? "T" : "F";
    SetFieldText(table, "MEMBER", value, nf);
    // Record number 0 asks for an append; the final listing shows BROWN and GREEN as third and
    // fourth records.
    int32_t n = 0;
    ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk);
    // Loads SMITH into the buffer, so GREEN is built over old contents and must replace all four
    // fields. After the last pass it also leaves record 1 ready for the rewrite below.
    ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  }
  // Record 1 rewritten with a new amount.
  SetFieldNumber(table, "AMOUNT", 99.99, nf);
  // A nonzero number overwrites that record. Only AMOUNT was changed since the read, so the name,
  // date and flag must survive.
  int32_t n = 1;
  ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk);
  // The table is closed before a second process opens the file.
  CloseTable(table);

  // Two independent readers check the result. In the dbf module t[3] counts from zero, so it is
  // the fourth record, GREEN.
  out = RunPython(drive, R"(
import dbfread
t = dbfread.DBF('PEOPLE.DBF')
print(t.date)
for r in t:
    print(r['NAME'], repr(r['AMOUNT']), r['BORN'], r['MEMBER'])
import dbf
t = dbf.Table('PEOPLE.DBF')
t.open(dbf.READ_ONLY)
print(len(t), t[3].name.strip(), t[3].amount)
t.close()
)",
                  &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "2026-03-09\n"
            "SMITH 99.99 1970-05-17 True\n"
            "JONES -3.25 2001-01-02 False\n"
            "BROWN 1234.57 1999-12-31 True\n"
            "GREEN -0.5 2026-03-09 False\n"
            "4 GREEN -0.5\n");
}

}  // namespace
}  // namespace vortan
