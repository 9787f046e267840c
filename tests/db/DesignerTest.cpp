// The format designer on the local console: a field found by the start of
// its name and moved with the cursor keys, the screen painted back after
// every key, the form saved and loaded again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "db/ScreenFormats.h"
#include "host/Host.h"
#include "platform/ScreenImage.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/FieldEditor.h"
#include "term/GetKey.h"

namespace vortan {
namespace {

using test::MakeTable;

// Feeds queued keystrokes to the form designer and checks where a field ends up, what the console
// shows and what the saved form holds. Some tests call PositionField directly with a row and
// column that it changes in place; others run the CREATEF statement, which asks for a field name,
// positions that field, asks again and finally asks for a file name. All keys must be queued
// before the call, in the order the prompts take them. The layout lives in the host's
// screen_fields, where saving reads it and FORMAT replaces it.
const std::string kUp = ExtendedKey(scan::kUp);
const std::string kDown = ExtendedKey(scan::kDown);
const std::string kLeft = ExtendedKey(scan::kLeft);
const std::string kRight = ExtendedKey(scan::kRight);
const std::string kHome = ExtendedKey(scan::kHome);
const std::string kEnd = ExtendedKey(scan::kEnd);
const std::string kPgUp = ExtendedKey(scan::kPageUp);
const std::string kPgDn = ExtendedKey(scan::kPageDown);
const std::string kCtrlLeft = ExtendedKey(scan::kCtrlLeft);
const std::string kCtrlRight = ExtendedKey(scan::kCtrlRight);
const std::string kCtrlHome = ExtendedKey(scan::kCtrlHome);
const std::string kF10 = ExtendedKey(scan::kF10);

class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.dir().Write("PEOPLE.DBF",
                  MakeTable({{"NAME", 'C', 10, 0}, {"CITY", 'C', 15, 0}}, {"SMITH     DENVER"}));
    t.Run("USE 'PEOPLE'");
  }
  // Extended keys as they are, every other text one key per character.
  void Keys(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      // An extended key is a string of several characters that starts with a NUL. Typing it would
      // split it into separate keys, so it is queued whole.
      if (!k.empty() && k[0] == '\0') {
        t.console().keys.push_back(k);
      } else {
        t.console().Type(k);
      }
    }
  }
  // The index is the field number, so Entry(1) is NAME and Entry(2) is CITY.
  const ScreenField& Entry(int i) { return t.host().screen_fields.entries[size_t(i)]; }
  test::TestHost t;
};

// The text is 20 long: the rightmost column it may start in is 59.
TEST_F(DesignerTest, PositioningKeysMoveAndWrap) {
  // Single steps wrap around while the longer jumps stop at the edge: Right from column 59 goes to
  // 1, but Tab after Ctrl-Right from 50 stays at 59. The field can use rows 1 to 22.
  struct Case {
    const char* name;
    int row, column;
    std::vector<std::string> keys;  // Enter is added
    int to_row, to_column;
  } cases[] = {
      {"right", 5, 10, {kRight}, 5, 11},
      {"right past the edge wraps to column 1", 5, 59, {kRight}, 5, 1},
      {"left from column 1 wraps to the edge", 5, 1, {kLeft}, 5, 59},
      {"down from row 22 wraps to row 1", 22, 10, {kDown}, 1, 10},
      {"up from row 1 wraps to row 22", 1, 10, {kUp}, 22, 10},
      {"home and end", 5, 10, {kHome, kDown, kEnd}, 6, 59},
      {"page up and page down", 5, 10, {kPgDn, kLeft, kPgUp}, 1, 9},
      {"ctrl-left stops at 1", 5, 5, {kCtrlLeft}, 5, 1},
      {"ctrl-right and tab stop at the edge", 5, 50, {kCtrlRight, "\t"}, 5, 59},
      {"tab moves 8", 5, 10, {"\t"}, 5, 18},
      {"ctrl-home", 9, 30, {kCtrlHome}, 1, 1},
      {"other keys do nothing", 9, 30, {"x", ExtendedKey(59)}, 9, 30},
  };
  std::string text = "CITY:" + std::string(15, char(176));
  for (const Case& c : cases) {
    // A new host for each case keeps leftover keys and screen contents out of the next one.
    test::TestHost fresh;
    for (const std::string& k : c.keys) fresh.console().keys.push_back(k);
    fresh.console().Type("\r");
    int row = c.row, column = c.column;
    PositionField(fresh.host(), row, column, text);
    EXPECT_EQ(row, c.to_row) << c.name;
    EXPECT_EQ(column, c.to_column) << c.name;
  }
  // F10 and Ctrl-End finish just as Enter does: the move to column 4 is kept and no Enter is
  // queued.
  for (const std::string& finish : {kF10, ExtendedKey(scan::kCtrlEnd)}) {
    test::TestHost fresh;
    fresh.console().keys.push_back(kRight);
    fresh.console().keys.push_back(finish);
    int row = 3, column = 3;
    PositionField(fresh.host(), row, column, text);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
  }
  // ESC and Ctrl-C report the abort through row 0, which is no valid screen row, so callers must
  // test the row before using the position.
  for (const char* abort : {"\x1b", "\x03"}) {
    test::TestHost fresh;
    fresh.console().Type(abort);
    int row = 3, column = 3;
    PositionField(fresh.host(), row, column, text);
    EXPECT_EQ(row, 0) << int(abort[0]);
  }
}

TEST_F(DesignerTest, TheScreenIsPaintedBackAfterEveryKey) {
  t.Run("CLS");
  // This text lies where the field is first drawn, so an incomplete repaint would leave a gap in
  // it. The next line puts text below the rows the field can occupy.
  t.Run("LOCATE 3 3 : COLOR 3 4 : PROMPT 'under the field'");
  t.Run("LOCATE 23 1 : COLOR 7 0 : PROMPT 'message line'");
  // Leaves a color and cursor position of its own, so the attribute check below can tell a
  // restored color from the red used for drawing.
  t.Run("LOCATE 10 1 : COLOR 2 0");
  std::string before = t.console().ScreenImage();
  std::string text = "CITY:" + std::string(15, char(176));
  // The field goes from (3,3) to (3,4), (4,4) and (4,3), and Enter accepts the last place.
  Keys({kRight, kDown, kLeft, "\r"});
  int row = 3, column = 3;
  PositionField(t.host(), row, column, text);
  EXPECT_EQ(t.console().restores, 5);  // one after each key, one at the end
  EXPECT_EQ(t.console().ScreenImage(), before);
  EXPECT_EQ(t.console().TextAttribute(), 2);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 3);
  // What was drawn: the text in blinking red at each place, then the help.
  const std::string& out = t.console().output;
  EXPECT_NE(out.find("\x1b[3;3H\x1b[0;5;31;40mCITY:"), std::string::npos);
  EXPECT_NE(out.find("\x1b[4;4H\x1b[0;5;31;40mCITY:"), std::string::npos);
  EXPECT_NE(out.find("Use arrows to re-position field.  ENTER finishes, ESC aborts."),
            std::string::npos);
}

TEST_F(DesignerTest, NothingIsDrawnOutsideTheScreen) {
  // At 205 characters the text is wider than the screen, so it cannot fit at any column, whatever
  // the start position.
  std::string text = "CITY:" + std::string(200, char(176));
  for (auto [row, column] : {std::pair{-5, -5}, {30, 90}, {25, 75}, {1, 0}}) {
    test::TestHost fresh;
    fresh.console().Type("\r");
    std::string before = fresh.console().ScreenImage();
    int r = row, c = column;
    PositionField(fresh.host(), r, c, text);
    EXPECT_EQ(fresh.console().ScreenImage(), before);
    EXPECT_GE(fresh.console().CursorRow(), 1);
    EXPECT_LE(fresh.console().CursorRow(), 25);
  }
}

TEST_F(DesignerTest, MoveAFieldAndSaveTheForm) {
  // The name finds CITY in any letter case, and the arrows move it one right and one down. The
  // three Enters then finish the positioning, accept the layout and take the default file name,
  // NONAME.FMT.
  Keys({"city\r", kRight, kDown, "\r", "\r", "\r"});
  t.Run("CREATEF");
  ASSERT_TRUE(t.dir().Exists("NONAME.FMT"));
  std::string saved = t.dir().Read("NONAME.FMT");
  ASSERT_EQ(saved.size(), 60u);
  // Entries are 30 bytes each, so two fields make 60 bytes and CITY starts at 30. The default
  // layout has it on row 2, and Down makes that 3.
  ScreenField city = DecodeScreenField(saved.data() + 30);
  EXPECT_EQ(city.row, 3);
  EXPECT_EQ(city.column, 9);
  EXPECT_EQ(DecodeScreenField(saved.data()).row, 1);
  // Loaded back, the form is the one designed.
  t.Run("FORMAT");
  // FORMAT without a name brings back the default layout. Without this step the loaded values
  // could simply be those still in memory from the designer.
  EXPECT_EQ(Entry(2).row, 2);
  t.Run("FORMAT 'NONAME.FMT'");
  EXPECT_EQ(FormLength(t.host().screen_fields), 2);
  EXPECT_EQ(Entry(2).row, 3);
  EXPECT_EQ(Entry(2).column, 9);
  t.Run("CLS : GET 1 : VIEW");
  // Column 9 means eight blanks before the label.
  EXPECT_EQ(t.console().screen.RowText(3), "        CITY:DENVER");
}

TEST_F(DesignerTest, SavingOverALongerFileLeavesOnlyTheForm) {
  // Five old entries of 21 + 1 + 8 = 30 bytes make 150, against 60 for the new form. If the save
  // did not shorten the file, the three leftover entries would be read as further fields.
  std::string old;
  for (int i = 0; i < 5; ++i)
    old += std::string(21, 'Z') + std::string(1, '\5') + std::string(8, '\1');
  t.dir().Write("FORM.FMT", old);
  Keys({"\r", "FORM.FMT\r"});
  t.Run("CREATEF");
  EXPECT_EQ(t.dir().Read("FORM.FMT").size(), 60u);
  t.Run("FORMAT 'FORM.FMT'");
  EXPECT_EQ(FormLength(t.host().screen_fields), 2);
}

TEST_F(DesignerTest, ABadFieldNameAsksAgain) {
  Keys({"XYZ\r", "\r", "\r"});
  double before = t.clock().monotonic;
  std::string shown = t.Run("CREATEF");
  EXPECT_NE(shown.find("BAD FIELD NAME"), std::string::npos);
  // The message stays up for at least two seconds, measured on the fake clock, so the test itself
  // does not have to wait.
  EXPECT_GE(t.clock().monotonic - before, 2.0);
  size_t first = shown.find("Press ENTER to Accept or Fieldname to change: ");
  EXPECT_NE(shown.find("Press ENTER to Accept or Fieldname to change: ", first + 1),
            std::string::npos);
  EXPECT_TRUE(t.dir().Exists("NONAME.FMT"));
}

TEST_F(DesignerTest, EscapeInThePositioningEndsWithoutSaving) {
  // "NA" is enough to pick NAME. ESC ends CREATEF altogether, so no keys for the later prompts are
  // queued.
  Keys({"NA\r", kDown, "\x1b"});
  t.Run("CREATEF");
  EXPECT_FALSE(t.dir().Exists("NONAME.FMT"));
  EXPECT_EQ(Entry(1).row, 1);  // the layout as changed so far: ESC kept nothing of it
}

TEST_F(DesignerTest, NotWithACallerOrWithoutATable) {
  auto port = std::make_unique<test::FakePort>(&t.clock());
  OpenPort(t.host(), std::move(port));
  EXPECT_EQ(t.Run("CREATEF"), "Cannot create a format now.\r\n");
  std::string text = "X:";
  int row = 4, column = 5;
  // Drops the output so far, so that the next check sees only what PositionField writes.
  t.console().TakeOutput();
  PositionField(t.host(), row, column, text);
  EXPECT_EQ(t.console().TakeOutput(), "Cannot design screens while on-line\r\n");
  // A refusal leaves the position as passed in, unlike an abort, which sets row 0.
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 5);
  // With the port closed and the table then closed by USE, the missing table is the only reason
  // left for the refusal.
  ClosePort(t.host());
  t.Run("USE");
  EXPECT_EQ(t.Run("CREATEF"), "Cannot create a format now.\r\n");
}

}  // namespace
}  // namespace vortan
