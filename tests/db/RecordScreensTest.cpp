// Record screens through the session harness: VIEW of the default layout
// as the screen shows it, EDIT and APPEND key by key with what reaches the
// table file and the index, the messages, and a caller's cursor keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "host/Host.h"
#include "platform/ScreenImage.h"
#include "platform/ShadowScreen.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/GetKey.h"

namespace vortan {
namespace {

using test::MakeTable;

const std::string kRight = ExtendedKey(scan::kRight);
const std::string kUp = ExtendedKey(scan::kUp);
const std::string kIns = ExtendedKey(scan::kInsert);
const std::string kShiftTab = ExtendedKey(scan::kShiftTab);
const std::string kF10 = ExtendedKey(scan::kF10);

const std::vector<test::TestField> kFields = {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}};
const std::vector<std::string> kPeople = {"SMITH      42", "JONES       7"};

class RecordScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.dir().Write("PEOPLE.DBF", MakeTable(kFields, kPeople));
    t.Run("USE 'PEOPLE'");
    t.Run("FORMAT");
  }
  // Extended keys as they are, every other text one key per character.
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      if (!k.empty() && k[0] == '\0') {
        t.console().keys.push_back(k);
      } else {
        t.console().Type(k);
      }
    }
  }
  // Record n as the file holds it, deletion flag first.
  std::string Stored(int n) {
    std::string file = t.dir().Read("PEOPLE.DBF");
    size_t header = 32 + 32 * kFields.size() + 1;
    return file.substr(header + size_t(n - 1) * 14, 14);
  }
  long StoredCount() { return long(test::GetLe(t.dir().Read("PEOPLE.DBF"), 4, 4)); }
  const ShadowScreen& Screen() { return t.console().screen; }
  test::TestHost t;
};

TEST_F(RecordScreensTest, ViewShowsTheRecordThroughTheDefaultLayout) {
  t.Run("COLOR 2 0");
  t.Run("CLS");
  t.Run("GET 1");
  t.Run("VIEW");
  // Labels end in column 12 with their ":"; the areas start in column 13.
  EXPECT_EQ(Screen().RowText(1), "       NAME:SMITH");
  EXPECT_EQ(Screen().RowText(2), "        AGE:42");
  EXPECT_EQ(Screen().CellAt(1, 8).foreground, 2);  // labels in the screen's colours
  EXPECT_EQ(Screen().CellAt(1, 13).foreground, 0);
  EXPECT_EQ(Screen().CellAt(1, 22).background, 7);  // the whole width of the area
  EXPECT_NE(Screen().CellAt(1, 23).background, 7);
  EXPECT_EQ(t.console().TextAttribute(), 2);  // and set again at the end
}

TEST_F(RecordScreensTest, FieldsTheTableLacksShowQuestionMarks) {
  t.Run("GET 1");
  t.Run("FIELD 3 'CITY' 'C' 5 4 1 0 0");
  t.Run("FIELD 4 'ZIP' 'N' 5 5 1 0 0");
  t.Run("VIEW");
  EXPECT_EQ(Screen().RowText(4), "CITY                :???");
  EXPECT_EQ(Screen().RowText(5), "ZIP                 :0???");
  // Editing them stores nothing, and the record is still written.
  Keys({"\r", "\r", "X", "\r", "9", "\r"});
  t.Run("EDIT");
  EXPECT_EQ(Stored(1), " SMITH      42");
  EXPECT_EQ(t.Run("PRINT RECNUM"), " 1\r\n");
}

TEST_F(RecordScreensTest, EditKeysAndWhatReachesTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string stored;  // record 1 afterwards
    std::string buffer;  // NAME in the record buffer afterwards
  } cases[] = {
      {"typing replaces the value", {"X", "\r", "\r"}, " X          42", "X"},
      {"insert after a move", {kRight, "X", "\r", "\r"}, " SXMITH     42", "SXMITH"},
      {"overtype after Insert", {kIns, kRight, "X", "\r", "\r"}, " SXITH      42", "SXITH"},
      {"numeric field ignores letters", {"\r", "a", "5", "\r"}, " SMITH       5", "SMITH"},
      {"a negative number", {"\r", "-", "3", "\r"}, " SMITH      -3", "SMITH"},
      {"escape writes nothing", {"X", "\r", "\x1b"}, " SMITH      42", "X"},
      {"shift-tab on the first field stays there",
       {kShiftTab, "Q", "\r", "\r"},
       " Q          42",
       "Q"},
      {"up goes back a field", {"\r", kUp, "Z", kF10}, " Z          42", "Z"},
      {"F10 saves at once", {"W", kF10}, " W          42", "W"},
      {"Ctrl-N saves at once", {"V", "\x0e"}, " V          42", "V"},
  };
  for (const Case& c : cases) {
    SetUp();
    t.Run("GET 1");
    Keys(c.keys);
    t.Run("EDIT");
    EXPECT_EQ(Stored(1), c.stored) << c.name;
    EXPECT_EQ(t.Run("PRINT NAME"), c.buffer + "\r\n") << c.name;
    EXPECT_EQ(StoredCount(), 2) << c.name;
    EXPECT_TRUE(t.console().keys.empty()) << c.name;
  }
}

TEST_F(RecordScreensTest, EditOfARecordNumberKeepsTheIndex) {
  t.Run("CREATEI 'BYNAME' 'NAME'");
  Keys({"AARON", kF10});
  EXPECT_EQ(t.Run("EDIT 2").find("index"), std::string::npos);
  EXPECT_EQ(Stored(2), " AARON       7");
  EXPECT_EQ(t.Run("FIND 'JONES'"), "Not found\r\n");
  EXPECT_EQ(t.Run("FIND 'AARON'"), "");
  EXPECT_EQ(t.Run("PRINT RECNUM"), " 2\r\n");
  // Left with ESC, the entry taken out is added back.
  Keys({"B", "\x1b"});
  t.Run("EDIT 1");
  EXPECT_EQ(t.Run("FIND 'SMITH'"), "");
  EXPECT_EQ(t.Run("PRINT RECNUM"), " 1\r\n");
  EXPECT_EQ(test::GetLe(t.dir().Read("BYNAME.BTX"), 24, 4), 2u);
}

TEST_F(RecordScreensTest, EditMessages) {
  EXPECT_EQ(t.Run("EDIT 3"), "Invalid Record Number\r\n");
  EXPECT_EQ(t.Run("EDIT '-1'"), "Invalid Record Number\r\n");
  // An index whose entry is not there: the edit goes on, both messages show.
  t.Run("CREATEI 'BYNAME' 'NAME'");
  t.Run("GET 1");
  t.Run("SET NAME 'OTHER'");  // the buffer no longer holds the indexed key
  t.dir().Write("PEOPLE2.DBF", MakeTable(kFields, {"NOBODY      1"}));
  t.Run("USE 'PEOPLE2'");
  t.Run("INDEX 'BYNAME' 'NAME'");
  Keys({kF10});
  std::string shown = t.Run("EDIT 1");
  EXPECT_NE(shown.find("Error accessing index file\r\n"), std::string::npos);
  t.Run("USE");
  EXPECT_EQ(t.Run("EDIT 1"), "Invalid Record Number\r\n");
}

TEST_F(RecordScreensTest, AppendAddsARecordAndItsIndexEntry) {
  t.Run("CREATEI 'BYNAME' 'NAME'");
  Keys({"ADA", "\r", "30", "\r"});
  EXPECT_EQ(t.Run("APPEND").find("error"), std::string::npos);
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(Stored(3), " ADA        30");
  EXPECT_EQ(t.Run("PRINT RECNUM"), " 3\r\n");
  t.Run("TOP");
  EXPECT_EQ(t.Run("PRINT RECNUM NAME"), " 3ADA\r\n");

  // A blank record to start from, and nothing written after ESC.
  Keys({"\x1b"});
  t.Run("CLS");
  t.Run("APPEND");
  EXPECT_EQ(Screen().RowText(1), "       NAME:");
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(t.Run("PRINT RECNUM"), " 0\r\n");
  Keys({"EVE", kF10});
  t.Run("APPEND");
  EXPECT_EQ(Stored(4), " EVE          ");  // a field never reached stays blank
  EXPECT_EQ(test::GetLe(t.dir().Read("BYNAME.BTX"), 24, 4), 4u);
  t.Run("USE");
  EXPECT_EQ(t.Run("APPEND"), "APPEND error\r\n");
}

// A caller on the line: the terminal's cursor keys move through the field,
// and the caller's screen shows the form.
TEST_F(RecordScreensTest, CallersCursorKeysEditTheRecord) {
  auto owned = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort& port = *owned;
  OpenPort(t.host(), std::move(owned));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.console().ended_when_empty = false;
  double now = t.clock().monotonic;
  port.received = "\x1b[C";
  port.ReceiveAt(now + 1, "X");
  port.ReceiveAt(now + 2, "\x1b[B");        // Down: the next field
  port.ReceiveAt(now + 3, "\x1b[A");        // Up: back again
  port.ReceiveAt(now + 4, "\x1b[C\x1b[C");  // one key: everything within the wait
  port.ReceiveAt(now + 5, "\x1b");          // a lone ESC leaves without writing
  t.Run("GET 1");
  port.sent.clear();
  t.Run("EDIT");
  ShadowScreen caller;
  ScreenFeed feed;
  feed.Feed(caller, port.sent);
  EXPECT_EQ(Stored(1), " SMITH      42");
  EXPECT_EQ(t.Run("PRINT NAME"), "SXMITH\r\n");
  EXPECT_EQ(caller.RowText(1), "       NAME:SXMITH");
  EXPECT_EQ(caller.RowText(2), "        AGE:42");
  // The two Rights that came together moved the cursor once.
  EXPECT_EQ(caller.CursorRow(), 1);
  EXPECT_EQ(caller.CursorColumn(), 14);
}

}  // namespace
}  // namespace vortan
