// Tests of the dBASE table engine: the checks on open, the record buffer
// with its neighbouring bytes, appends and rewrites, and the field codecs.
#include <gtest/gtest.h>

#include "db/DbTestSupport.h"
#include "db/DbfTable.h"
#include "platform/Error.h"

namespace vortan {
namespace {

using test::GetLe;
using test::MakeTable;
using test::PutLe;
using test::TempDrive;

// Builds small table files byte by byte, opens them through a temporary drive and compares both
// the in-memory TableState and the bytes on disk with exact expectations. The usual path is to
// write a file, open it, load a record into RecordBuffer, change fields there and write the buffer
// back, so the field calls work on whatever the buffer holds at that moment. Some tests edit the
// file between two calls, playing another program that shares it. TableState is what the calls
// have in common, and a failed open must leave it closed.
const std::vector<test::TestField> kPeople = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 6, 2}, {"MEMBER", 'L', 1, 0}};

// A write stamps this date into header bytes 1 to 3; the year goes in as 2026 - 1900 = 126.
const CalendarDate kToday{2026, 12, 22};
// The fixed header, three field descriptors of 32 bytes and one terminator byte make 129, which is
// also the file offset of record 1.
constexpr size_t kHeaderLength = 32 + 3 * 32 + 1;
// One deletion flag byte plus the field widths: 1 + 10 + 6 + 1.
constexpr size_t kRecordLength = 18;

class DbfTableTest : public ::testing::Test {
 protected:
  // Each row is 17 bytes of field data; the deletion flag in front comes from MakeTable. AMOUNT is
  // two blanks plus a text such as "3.00", which fills its six bytes only for one-digit numbers,
  // so with ten or more records the later fields would shift. Names repeat after the fifth record.
  void WritePeople(int records = 3) {
    std::vector<std::string> rows;
    const char* names[] = {"SMITH", "JONES", "BROWN", "WHITE", "GREEN"};
    for (int i = 0; i < records; ++i)
      rows.push_back(std::string(names[i % 5]) +
                     std::string(10 - std::string(names[i % 5]).size(), ' ') + "  " +
                     std::to_string(i + 1) + ".00" + "T");
    drive.Write("PEOPLE.DBF", MakeTable(kPeople, rows));
  }
  OpenResult Open(const std::string& name = "people") {
    return OpenTable(table, drive.drives(), name);
  }

  TempDrive drive;
  TableState table;
};

TEST_F(DbfTableTest, OpensByNameWithDefaultExtension) {
  WritePeople();
  drive.Write("CUST.DAT", MakeTable(kPeople, {}));
  EXPECT_EQ(Open("people"), OpenResult::kOpened);
  EXPECT_EQ(table.FieldCount, 3);
  EXPECT_EQ(table.RecordCount, 3);
  EXPECT_EQ(Open("cust.dat"), OpenResult::kOpened);
  EXPECT_EQ(table.RecordCount, 0);
  EXPECT_EQ(Open("nothere"), OpenResult::kNotFound);
  // CUST.DAT was still open before this call, so a name that is not found also closes the previous
  // table.
  EXPECT_FALSE(table.TableOpen);
}

TEST_F(DbfTableTest, FieldTableOffsetsAndFreshBuffer) {
  WritePeople();
  ASSERT_EQ(Open(), OpenResult::kOpened);
  // Offsets count from 1 within RecordBuffer: position 1 is the byte before the record, 2 the
  // deletion flag, 3 the start of NAME. AMOUNT follows at 3 + 10 = 13 and MEMBER at 13 + 6 = 19.
  EXPECT_EQ(table.FieldTable[1].offset, 3);
  EXPECT_EQ(table.FieldTable[2].offset, 13);
  EXPECT_EQ(table.FieldTable[3].offset, 19);
  EXPECT_EQ(table.FieldTable[2].decimals, 2);
  EXPECT_EQ(table.CurrentRecord, 0);
  EXPECT_EQ(table.RecordBuffer, std::string(18 + 2, ' '));
  // Starts as true so that the check below proves the call clears the flag, not merely that it
  // leaves it alone.
  bool not_found = true;
  EXPECT_EQ(FieldText(table, "NAME", not_found), std::string(10, ' '));
  EXPECT_FALSE(not_found);
}

// Each damaged or foreign header gives its code and leaves no table open.
TEST_F(DbfTableTest, ChecksOnOpen) {
  std::string good = MakeTable(kPeople, {"SMITH"});
  struct Case {
    const char* what;
    std::string bytes;
    OpenResult expected;
  };
  // Copies the good file and overwrites one little-endian header field: the date sits at bytes 1
  // to 3, the record count at 4, the header length at 8 and the record length at 10. Each case
  // therefore differs from a valid table in a single value.
  auto with = [&](size_t at, uint32_t v, int width) {
    std::string s = good;
    PutLe(s, at, v, width);
    return s;
  };
  // The limits follow from the layout. One descriptor needs a header of at least 32 + 32 = 64
  // bytes, so 63 still means no fields; a record length of 12 is less than the 18 bytes the fields
  // need; and a header of 32 * 40 + 1 = 1281 bytes is longer than this one-record file.
  std::vector<Case> cases = {
      {"zero bytes", "", OpenResult::kZeroByte},
      {"month 0", with(2, 0, 1), OpenResult::kNotDbase},
      {"month 13", with(2, 13, 1), OpenResult::kNotDbase},
      {"day 0", with(3, 0, 1), OpenResult::kNotDbase},
      {"day 32", with(3, 32, 1), OpenResult::kNotDbase},
      {"two-digit year", with(1, 99, 1), OpenResult::kOpened},
      {"year since 1900", with(1, 126, 1), OpenResult::kOpened},
      {"year 255", with(1, 255, 1), OpenResult::kOpened},
      {"header of 32 bytes", with(8, 32, 2), OpenResult::kNoFields},
      {"header of 63 bytes", with(8, 63, 2), OpenResult::kNoFields},
      {"header shorter than 32", with(8, 10, 2), OpenResult::kNoFields},
      {"record length 0", with(10, 0, 2), OpenResult::kNotDbase},
      {"fields longer than record", with(10, 12, 2), OpenResult::kNotDbase},
      {"header past the end of file", with(8, 32 * 40 + 1, 2), OpenResult::kNotDbase},
      {"truncated in the header", good.substr(0, 20), OpenResult::kNotDbase},
      {"count beyond 2^31", with(4, 0x80000000u, 4), OpenResult::kNotDbase},
  };
  for (const Case& c : cases) {
    drive.Write("T.DBF", c.bytes);
    EXPECT_EQ(OpenTable(table, drive.drives(), "T"), c.expected) << c.what;
    // The same TableState serves all cases, so a refused header that follows an accepted one also
    // shows that the earlier table does not stay open.
    EXPECT_EQ(table.TableOpen, c.expected == OpenResult::kOpened) << c.what;
  }
}

TEST_F(DbfTableTest, MoreThan255FieldsOverflows) {
  std::string s = MakeTable(kPeople, {});
  // A header length of 8225 leaves room for 256 descriptors, one more than the limit. The file is
  // stretched to the same length; otherwise it would be refused as a header past the end of the
  // file.
  PutLe(s, 8, 32 + 32 * 256 + 1, 2);
  s.resize(32 + 32 * 256 + 1, '\0');
  drive.Write("T.DBF", s);
  try {
    OpenTable(table, drive.drives(), "T");
    // FAIL leaves the test at once; without it an open that returned normally would go unnoticed.
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, 6);
  }
  EXPECT_FALSE(table.TableOpen);
}

TEST_F(DbfTableTest, RecordBufferCarriesNeighbouringBytes) {
  WritePeople();
  ASSERT_EQ(Open(), OpenResult::kOpened);
  // A read takes the record plus one byte on either side. Record 1 starts at 129, so the 20 bytes
  // come from offsets 128 to 147.
  ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  EXPECT_EQ(table.RecordBuffer.front(), '\r');  // the header terminator
  EXPECT_EQ(table.RecordBuffer.substr(1, 11), " SMITH     ");
  EXPECT_EQ(table.RecordBuffer.back(), ' ');  // the deletion flag of record 2
  ASSERT_EQ(ReadRecord(table, 2), RecordResult::kOk);
  EXPECT_EQ(table.RecordBuffer.front(), 'T');  // last byte of record 1
  ASSERT_EQ(ReadRecord(table, 3), RecordResult::kOk);
  // Record 3 ends at offset 182, and the byte after it is the end mark of the file.
  EXPECT_EQ(table.RecordBuffer.back(), '\x1a');
  EXPECT_EQ(table.CurrentRecord, 3);
  bool nf;
  EXPECT_FLOAT_EQ(FieldNumber(table, "AMOUNT", nf), 3.0f);
}

TEST_F(DbfTableTest, ReadOutsideTheTableLeavesBufferAlone) {
  WritePeople();
  ASSERT_EQ(Open(), OpenResult::kOpened);
  ASSERT_EQ(ReadRecord(table, 2), RecordResult::kOk);
  std::string before = table.RecordBuffer;
  // Below the first record, negative, and one past the count of 3.
  for (int32_t n : {0, -1, 4}) {
    EXPECT_EQ(ReadRecord(table, n), RecordResult::kBadNumber) << n;
    EXPECT_EQ(table.RecordBuffer, before);
    EXPECT_EQ(table.CurrentRecord, 2);
  }
  TableState closed;
  int32_t n = 1;
  EXPECT_EQ(ReadRecord(closed, 1), RecordResult::kNotOpen);
  EXPECT_EQ(WriteRecord(closed, n, kToday), RecordResult::kNotOpen);
}

TEST_F(DbfTableTest, HeaderIsReadAgainBeforeEachAccess) {
  WritePeople(2);
  ASSERT_EQ(Open(), OpenResult::kOpened);
  EXPECT_EQ(ReadRecord(table, 3), RecordResult::kBadNumber);
  // Another program appends a record behind the host's back.
  std::string s = drive.Read("PEOPLE.DBF");
  // The end mark has to go first, or the new record would start one byte late. The appended text
  // is 18 bytes, flag included, followed by a new end mark.
  s.pop_back();
  s += " GREEN       9.50F\x1a";
  PutLe(s, 4, 3, 4);
  drive.Write("PEOPLE.DBF", s);
  ASSERT_EQ(ReadRecord(table, 3), RecordResult::kOk);
  bool nf;
  EXPECT_EQ(FieldText(table, "NAME", nf), "GREEN     ");
}

TEST_F(DbfTableTest, EveryOutOfRangeNumberAppends) {
  WritePeople(2);
  ASSERT_EQ(Open(), OpenResult::kOpened);
  int32_t expected = 3;
  // 0 and -5 are passed as they are, while 3 and 11 only select a number relative to the table: 3
  // asks for count + 1 and 11 for a number well past it. With four records on file, asked 3 passes
  // 5; with five, asked 11 passes 6 + 7 = 13. WriteRecord replaces n with the number the record
  // really got.
  for (int32_t asked : {0, -5, 3, 11}) {
    std::string name = "NEW" + std::to_string(expected);
    bool nf;
    SetFieldText(table, "NAME", name, nf);
    int32_t n = asked == 3 ? expected : asked == 11 ? expected + 7 : asked;
    ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk) << asked;
    EXPECT_EQ(n, expected);
    EXPECT_EQ(table.CurrentRecord, expected);
    EXPECT_EQ(table.RecordCount, expected);
    ++expected;
  }
  std::string s = drive.Read("PEOPLE.DBF");
  EXPECT_EQ(GetLe(s, 4, 4), 6u);
  EXPECT_EQ(uint8_t(s[1]), 126);  // years since 1900
  EXPECT_EQ(s[2], 12);
  EXPECT_EQ(s[3], 22);
  ASSERT_EQ(ReadRecord(table, 5), RecordResult::kOk);
  bool nf;
  EXPECT_EQ(FieldText(table, "NAME", nf), "NEW5      ");
  // Right after the last record: the end mark, where readers that ignore
  // the count stop.
  EXPECT_EQ(s.size(), kHeaderLength + 6 * kRecordLength + 1);
  EXPECT_EQ(s.back(), '\x1a');
}

TEST_F(DbfTableTest, RewriteKeepsTheNextRecordsDeletionFlag) {
  WritePeople(3);
  ASSERT_EQ(Open(), OpenResult::kOpened);
  ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  // Another program marks record 2 deleted after the host read record 1.
  std::string s = drive.Read("PEOPLE.DBF");
  // Offset 129 + 18 = 147 is the flag of record 2, which the buffer already holds as a blank in
  // its last byte. Writing the whole buffer back would remove this mark.
  s[kHeaderLength + kRecordLength] = '*';
  drive.Write("PEOPLE.DBF", s);
  std::string name = "CHANGED";
  bool nf;
  SetFieldText(table, "NAME", name, nf);
  int32_t n = 1;
  ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk);
  s = drive.Read("PEOPLE.DBF");
  EXPECT_EQ(s.substr(kHeaderLength, 11), " CHANGED   ");
  EXPECT_EQ(s[kHeaderLength + kRecordLength], '*');
  // A rewrite within the table must not raise the count.
  EXPECT_EQ(GetLe(s, 4, 4), 3u);
}

TEST_F(DbfTableTest, AnAppendFromADeletedRecordIsNeitherDeletedNorSharesItsMemo) {
  const std::vector<test::TestField> fields = {
      {"NAME", 'C', 5, 0}, {"NOTES", 'M', 10, 0}, {"MORE", 'M', 10, 0}};
  // Each row is NAME in 5 bytes and two right-aligned memo numbers in 10 bytes each, so record 1
  // refers to memos 7 and 9.
  std::string s = MakeTable(fields, {"SMITH         7         9", "JONES        12"});
  const size_t header = 32 + 3 * 32 + 1, record = 26;
  s[header] = '*';  // record 1 is marked deleted
  drive.Write("M.DBF", s);
  ASSERT_EQ(OpenTable(table, drive.drives(), "M"), OpenResult::kOpened);
  // The first pass appends record 3, which makes 4 the count + 1 for the second.
  for (int32_t asked : {0, 4}) {  // PUT 0, and PUT of count + 1
    // Loaded anew in each pass, because the append blanks the flag and the memo numbers in the
    // buffer too.
    ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
    int32_t n = asked;
    ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk);
    s = drive.Read("M.DBF");
    std::string written = s.substr(header + size_t(n - 1) * record, record);
    EXPECT_EQ(written, " SMITH" + std::string(20, ' ')) << asked;
    // The buffer is the record as written.
    EXPECT_EQ(table.RecordBuffer.substr(1, record), written);
  }
  // A rewrite carries the flag and the memo numbers as they are.
  ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  int32_t n = 1;
  ASSERT_EQ(WriteRecord(table, n, kToday), RecordResult::kOk);
  s = drive.Read("M.DBF");
  EXPECT_EQ(s.substr(header, record), "*SMITH         7         9");
  EXPECT_EQ(GetLe(s, 4, 4), 4u);
}

TEST_F(DbfTableTest, AppendToTableWhoseHeaderClaimsMissingRecordsFails) {
  std::string s = MakeTable(kPeople, {"SMITH"});
  PutLe(s, 4, 50, 4);  // 50 records claimed, 1 present
  drive.Write("T.DBF", s);
  ASSERT_EQ(OpenTable(table, drive.drives(), "T"), OpenResult::kOpened);
  // Reads are bounded by the count in the header, not by the file size, so 40 of 50 is accepted.
  ASSERT_EQ(ReadRecord(table, 40), RecordResult::kOk);  // past the end: blanks
  EXPECT_EQ(table.RecordBuffer, std::string(19, ' '));
  int32_t n = 0;
  // Record 51 would lie far beyond the real end of the file. The write must fail before it adds
  // anything, which the unchanged size shows.
  EXPECT_THROW(WriteRecord(table, n, kToday), RunError);
  EXPECT_EQ(drive.Read("T.DBF").size(), s.size());
}

TEST_F(DbfTableTest, FindFieldByPrefix) {
  std::vector<test::TestField> fields = {
      {"NAMEFIRST", 'C', 5, 0}, {"NAME", 'C', 5, 0}, {"ZIPCODE1234", 'C', 5, 0}};
  drive.Write("T.DBF", MakeTable(fields, {}));
  ASSERT_EQ(OpenTable(table, drive.drives(), "T"), OpenResult::kOpened);
  // The first field that starts with the given text wins, ignoring case. "name" therefore gives
  // field 1, NAMEFIRST, although field 2 matches exactly, and an empty name matches field 1. Text
  // longer than the field name, even by a trailing blank, finds nothing, and 0 means no field.
  struct Case {
    const char* name;
    int field;
  } cases[] = {{"NAM", 1},         {"name", 1},         {"", 1},  {"NAMEF", 1},     {"ZIP", 3},
               {"ZIPCODE1234", 3}, {"ZIPCODE12345", 0}, {"X", 0}, {"NAMEFIRST ", 0}};
  for (auto& c : cases) EXPECT_EQ(FindField(table, c.name), c.field) << c.name;
  EXPECT_EQ(FieldName(table.FieldTable[2]), "NAME");
}

TEST_F(DbfTableTest, SetFieldTextCutsAndLeavesTheCutValue) {
  WritePeople();
  ASSERT_EQ(Open(), OpenResult::kOpened);
  std::string value = "JONATHAN SMITHSON";
  bool nf = true;
  SetFieldText(table, "NAME", value, nf);
  EXPECT_FALSE(nf);
  // The argument is passed by reference and comes back cut to the field's 10 characters; a shorter
  // value is padded with blanks in the buffer instead.
  EXPECT_EQ(value, "JONATHAN S");
  EXPECT_EQ(FieldText(table, "NAME", nf), "JONATHAN S");
  value = "AL";
  SetFieldText(table, "NAME", value, nf);
  EXPECT_EQ(FieldText(table, "NAME", nf), "AL        ");
  std::string before = table.RecordBuffer;
  value = "X";
  SetFieldText(table, "NOSUCH", value, nf);
  EXPECT_TRUE(nf);
  SetFieldNumber(table, "NOSUCH", 1, nf);
  EXPECT_TRUE(nf);
  EXPECT_EQ(FieldText(table, "NOSUCH", nf), "");
  EXPECT_TRUE(nf);
  EXPECT_EQ(table.RecordBuffer, before);
}

TEST(FormatFieldNumber, PictureRule) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {3.14159, 6, 2, "  3.14"}, {-2, 6, 2, " -2.00"},    {123, 4, 1, "%123"}, {42, 5, 0, "   42"},
      {-42, 3, 0, "-42"},        {-420, 3, 0, "%-4"},     {0.5, 4, 2, "0.50"}, {0.5, 3, 2, ".50"},
      {-0.5, 4, 2, "-.50"},      {2.5, 5, 1, "  2.5"},    {0, 4, 1, " 0.0"},   {1e6, 3, 0, "%10"},
      {7, 2, 2, " 7"},           {-0.001, 5, 2, " 0.00"},
  };
  for (auto& c : cases)
    EXPECT_EQ(FormatFieldNumber(c.value, c.width, c.decimals), c.text)
        << c.value << " " << c.width << "," << c.decimals;
}

TEST_F(DbfTableTest, DelimitedRecordQuotesTextAndScalesNumbers) {
  std::vector<test::TestField> fields = {{"NAME", 'C', 10, 0}, {"SCORE", 'N', 5, 1},
                                         {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},
                                         {"RATE", 'F', 6, 2},  {"COUNT", 'N', 4, 0}};
  // Numbers lose their decimal point by scaling with the field's decimals: 2.5 with one decimal
  // gives 25 and -1.25 with two gives -125. A number that is not negative keeps a blank in the
  // sign's place, and text keeps its padding inside the quotes.
  drive.Write("T.DBF", MakeTable(fields, {"SMITH       2.519991231T -1.25  12"}));
  ASSERT_EQ(OpenTable(table, drive.drives(), "T"), OpenResult::kOpened);
  ASSERT_EQ(ReadRecord(table, 1), RecordResult::kOk);
  EXPECT_EQ(DelimitedRecord(table), "\"SMITH     \", 25,\"19991231\",\"T\",-125, 12");
}

}  // namespace
}  // namespace vortan
