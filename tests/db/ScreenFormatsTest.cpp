// Screen formats: the default layout of the open table, format files read
// back as the form (whatever their length and content), and the designer
// on the local console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "db/ScreenFormats.h"
#include "host/Host.h"
#include "support/Fakes.h"
#include "term/FieldEditor.h"
#include "term/GetKey.h"

namespace vortan {
namespace {

using test::MakeTable;

// Builds the bytes of one format file record. The name is padded with spaces to 20 characters, and
// the numbers are narrowed to the field's own types: row, column and colours stay signed 16-bit,
// so a row of -3 survives, while the width has only 8 bits.
std::string Record(const std::string& name, char type, int width, int row, int column,
                   int foreground, int background) {
  ScreenField f;
  f.name = name;
  f.name.resize(20, ' ');
  f.type = type;
  f.width = uint8_t(width);
  f.row = int16_t(row);
  f.column = int16_t(column);
  f.foreground = int16_t(foreground);
  f.background = int16_t(background);
  return EncodeScreenField(f);
}

class ScreenFormatsTest : public ::testing::Test {
 protected:
  // Also called by hand inside a loop of cases, so it must be able to run again on a host that
  // already has the table open.
  void SetUp() override {
    t.dir().Write("PEOPLE.DBF",
                  MakeTable({{"NAME", 'C', 10, 0}, {"CITY", 'C', 15, 0}}, {"SMITH     DENVER"}));
    t.Run("USE 'PEOPLE'");
  }
  // Counted from 1, as the form's entries are: the first field of the layout is Entry(1), not
  // Entry(0).
  const ScreenField& Entry(int i) { return t.host().screen_fields.entries[size_t(i)]; }
  int Length() { return FormLength(t.host().screen_fields); }
  test::TestHost t;
};

TEST_F(ScreenFormatsTest, DefaultLayoutAlignsTheLabelsOnTheirColons) {
  t.Run("FORMAT");
  ASSERT_EQ(Length(), 2);
  // 4 letters, 7 NULs that fill the 11-byte name of a DBF field header, then 9 spaces make up the
  // 20.
  EXPECT_EQ(Entry(1).name, std::string("NAME") + std::string(7, '\0') + std::string(9, ' '));
  EXPECT_EQ(Entry(1).type, 'C');
  EXPECT_EQ(Entry(1).width, 10);
  EXPECT_EQ(Entry(1).row, 1);
  // The colon stands in column 12, so a label of 4 letters starts at 12 - 4 = 8.
  EXPECT_EQ(Entry(1).column, 8);
  EXPECT_EQ(Entry(1).foreground, 0);
  EXPECT_EQ(Entry(1).background, 7);
  EXPECT_EQ(Entry(2).row, 2);
  EXPECT_EQ(Entry(2).column, 8);
  EXPECT_EQ(Entry(2).width, 15);
}

TEST_F(ScreenFormatsTest, ThirtyEightFieldsAtMostInTwoColumns) {
  std::vector<test::TestField> fields;
  for (int i = 1; i <= 40; ++i) fields.push_back({"F" + std::to_string(i), 'C', 2, 0});
  t.dir().Write("WIDE.DBF", MakeTable(fields, {std::string(80, 'x')}));
  t.Run("USE 'WIDE'");
  t.Run("FORMAT");
  EXPECT_EQ(Length(), 38);
  EXPECT_EQ(Entry(19).row, 19);
  // F19 has 3 letters and starts at 12 - 3 = 9; the second column of fields is the same sum moved
  // right by 40, giving 49 for F20.
  EXPECT_EQ(Entry(19).column, 1 + 11 - 3);
  EXPECT_EQ(Entry(20).row, 1);
  EXPECT_EQ(Entry(20).column, 41 + 11 - 3);
  EXPECT_EQ(Entry(38).row, 19);
  // With no table, FORMAT alone leaves the form as it was.
  t.Run("USE");
  t.Run("FORMAT");
  EXPECT_EQ(Length(), 38);
}

TEST_F(ScreenFormatsTest, FormatFilesAreReadRecordByRecord) {
  struct Case {
    const char* name;
    std::string bytes;
    int length;  // of the form afterwards; the form before had 2 entries
  } cases[] = {
      {"two records", Record("CITY", 'C', 5, 3, 4, 1, 2) + Record("NAME", 'C', 6, 9, 9, 0, 7), 2},
      {"one record ends the form after it", Record("CITY", 'C', 5, 3, 4, 1, 2), 1},
      {"a part record is not read", Record("CITY", 'C', 5, 3, 4, 1, 2) + "xyz", 1},
      {"an empty file changes nothing", "", 2},
      {"too short for a record changes nothing", std::string(29, 'A'), 2},
      {"a width of 0 ends the form where it stands",
       Record("A", 'C', 0, 1, 1, 0, 7) + Record("B", 'C', 3, 1, 1, 0, 7), 0},
  };
  for (const Case& c : cases) {
    // Table and default layout are set up afresh for each case, so a length of 2 after a file that
    // changes nothing is the default form still standing.
    SetUp();
    t.Run("FORMAT");
    t.dir().Write("F.FMT", c.bytes);
    EXPECT_EQ(t.Run("FORMAT 'F.FMT'"), "") << c.name;
    EXPECT_EQ(Length(), c.length) << c.name;
  }
  // Values off the screen, and a type other than the table's own for CITY, come back just as the
  // file holds them.
  t.dir().Write("F.FMT", Record("CITY", 'N', 5, -3, 300, 1, 2));
  t.Run("FORMAT 'F.FMT'");
  EXPECT_EQ(Entry(1).type, 'N');
  EXPECT_EQ(Entry(1).row, -3);
  EXPECT_EQ(Entry(1).column, 300);
  EXPECT_EQ(Entry(1).background, 2);
  EXPECT_EQ(t.Run("FORMAT 'NOSUCH.FMT'"), "Format file not found\r\n");
  // The one-entry form read before the failed FORMAT is still there.
  EXPECT_EQ(Length(), 1);
}

TEST_F(ScreenFormatsTest, AFileLongerThanTheTableIsAnError) {
  std::string bytes;
  for (int i = 0; i < ScreenFieldTable::kMax + 1; ++i) bytes += Record("X", 'C', 1, 1, 1, 0, 7);
  t.dir().Write("BIG.FMT", bytes);
  EXPECT_EQ(t.RunError("FORMAT 'BIG.FMT'"), 9);
  // Dropping the last 30-byte record leaves exactly kMax, the largest file that still loads.
  bytes.resize(bytes.size() - 30);
  t.dir().Write("BIG.FMT", bytes);
  EXPECT_EQ(t.RunError("FORMAT 'BIG.FMT'"), 0);
  EXPECT_EQ(Length(), ScreenFieldTable::kMax);
}

}  // namespace
}  // namespace vortan
