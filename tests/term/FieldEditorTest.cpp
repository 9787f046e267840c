// The field editor: what each key does to the text and the cursor, the
// keys that leave a field, and the area as the screen shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "support/Fakes.h"
#include "term/FieldEditor.h"
#include "term/GetKey.h"

using namespace std::string_literals;

namespace vortan {
namespace {

// Each of these constants is one whole key, so a case can list it beside plain characters and Edit
// queues it as a single entry.
const std::string kLeft = ExtendedKey(scan::kLeft);
const std::string kRight = ExtendedKey(scan::kRight);
const std::string kHome = ExtendedKey(scan::kHome);
const std::string kEnd = ExtendedKey(scan::kEnd);
const std::string kIns = ExtendedKey(scan::kInsert);
const std::string kDel = ExtendedKey(scan::kDelete);
const std::string kDown = ExtendedKey(scan::kDown);
const std::string kUp = ExtendedKey(scan::kUp);
const std::string kShiftTab = ExtendedKey(scan::kShiftTab);
const std::string kF10 = ExtendedKey(scan::kF10);
const std::string kCtrlEnd = ExtendedKey(scan::kCtrlEnd);

// One run of the editor: the starting value, the keys fed to it, and what must come out. The keys
// have to include one that leaves the field, as nothing else ends the edit.
struct EditCase {
  const char* name;
  std::string text;  // shown when the field starts
  // Limits both the text and the area on screen: "ABCDEFGH" in width 4 comes back as "ABCD".
  int width;
  bool numeric;
  std::vector<std::string> keys;  // the last one leaves the field
  std::string result;             // without trailing blanks
  // Tells which key left the field: 0 Enter, 2 Down, 4 Shift-Tab, 5 Esc, 6 Tab, 8 Up, and 10 for
  // F10, Ctrl-End and Ctrl-N alike.
  int exit_code;
};

// Queues the keys before the editor starts, then edits `text` in place. The return value lacks
// trailing blanks while `text` keeps them, so both reach the caller.
std::string Edit(test::TestHost& t, const EditCase& c, int& exit_code, std::string& text) {
  for (const std::string& k : c.keys) t.console().keys.push_back(k);
  text = c.text;
  // Insert mode starts on and is local, so a case that presses Insert cannot change the next one.
  // With it on, Right and X turn SMITH into SXMITH; after Insert, the same keys give SXITH.
  bool insert = true;
  return EditField(t.host(), 5, 10, c.width, 1, 7, text, insert, c.numeric, exit_code);
}

// A printable first key replaces the value, but a cursor key before it keeps the text for editing.
// The cursor stays inside the width: in a full five-column field End stands on the E, so an
// overtyped X gives ABCDX.
TEST(FieldEditorTest, KeysChangeTheText) {
  const EditCase cases[] = {
      {"first key replaces the value", "SMITH", 10, false, {"X", "\r"}, "X", 0},
      {"keys after the first append", "SMITH", 10, false, {"X", "Y", "\r"}, "XY", 0},
      {"insert after moving", "SMITH", 10, false, {kRight, "X", "\r"}, "SXMITH", 0},
      {"overtype after Insert", "SMITH", 10, false, {kIns, kRight, "X", "\r"}, "SXITH", 0},
      {"insert into a full field is refused", "ABCDE", 5, false, {kRight, "X", "\r"}, "ABCDE", 0},
      {"overtype at the end appends", "AB", 5, false, {kIns, kEnd, "C", "\r"}, "ABC", 0},
      {"right past the text adds blanks",
       "AB",
       10,
       false,
       {kRight, kRight, kRight, "X", "\r"},
       "AB X",
       0},
      {"right stops at the last column",
       "AB",
       3,
       false,
       {kRight, kRight, kRight, kRight, "X", "\r"},
       "ABX",
       0},
      {"home and delete", "SMITH", 10, false, {kEnd, kHome, kDel, "\r"}, "MITH", 0},
      {"delete past the end does nothing", "AB", 10, false, {kEnd, kDel, "\r"}, "AB", 0},
      {"backspace", "SMITH", 10, false, {kEnd, "\b", "\b", "\r"}, "SMI", 0},
      {"backspace at the start does nothing", "SMITH", 10, false, {kHome, "\b", "\r"}, "SMITH", 0},
      {"end of a full field stays inside", "ABCDE", 5, false, {kEnd, kIns, "X", "\r"}, "ABCDX", 0},
      {"left stops at the start", "AB", 10, false, {kLeft, kLeft, "X", "\r"}, "XAB", 0},
      {"longer text is cut to the width", "ABCDEFGH", 4, false, {kHome, "\r"}, "ABCD", 0},
      {"numeric takes digits, sign and point",
       "12",
       8,
       true,
       {"-", "3", ".", "5", "\r"},
       "-3.5",
       0},
      {"numeric ignores letters", "12", 8, true, {kEnd, "a", "Z", "7", "\r"}, "127", 0},
      {"an ignored letter keeps the first-key rule", "12", 8, true, {"q", "9", "\r"}, "9", 0},
      {"control keys of no meaning are ignored", "AB", 10, false, {"\x01", "\x02", "\r"}, "AB", 0},
      {"Esc restores", "SMITH", 10, false, {"X", "Y", "\x1b"}, "SMITH", 5},
      {"Down", "A", 5, false, {kDown}, "A", 2},
      {"Tab", "A", 5, false, {"\t"}, "A", 6},
      {"Shift-Tab", "A", 5, false, {kShiftTab}, "A", 4},
      {"Up", "A", 5, false, {kUp}, "A", 8},
      {"F10", "A", 5, false, {"B", kF10}, "B", 10},
      {"Ctrl-End", "A", 5, false, {kCtrlEnd}, "A", 10},
      {"Ctrl-N", "A", 5, false, {"\x0e"}, "A", 10},
  };
  for (const EditCase& c : cases) {
    test::TestHost t;
    // No case expects -1, so an exit code the editor failed to set shows up as a mismatch.
    int exit_code = -1;
    std::string text;
    std::string result = Edit(t, c, exit_code, text);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(exit_code, c.exit_code) << c.name;
    // Catches a field left too early, which could still have given the right text.
    EXPECT_TRUE(t.console().keys.empty()) << c.name << ": keys left over";
  }
}

TEST(FieldEditorTest, TheTextVariableKeepsTrailingBlanks) {
  test::TestHost t;
  // Three Rights from offset 0 pass the two letters and add one blank, which only the text
  // variable shows.
  EditCase c{"", "AB", 10, false, {kRight, kRight, kRight, "\r"}, "", 0};
  int exit_code;
  std::string text;
  EXPECT_EQ(Edit(t, c, exit_code, text), "AB");
  EXPECT_EQ(text, "AB ");
}

TEST(FieldEditorTest, ScreenShowsTheAreaTheTextAndTheCursor) {
  test::TestHost t;
  // Differs from the field's 1 on 7, so the last check can tell restored colours from those of the
  // area.
  t.Run("COLOR 2 0");
  EditCase c{"", "SMITH", 8, false, {kEnd, "\b", "\b", kLeft, "\r"}, "", 0};
  int exit_code;
  std::string text;
  // Stop before the last key to see the field as the caller does.
  for (size_t i = 0; i + 1 < c.keys.size(); ++i) t.console().keys.push_back(c.keys[i]);
  // Enter comes 1000 seconds later on the fake clock, so the editor has to wait with the other
  // keys already handled.
  t.console().scheduled.emplace_back(t.clock().monotonic + 1000, "\r");
  // An empty keyboard now means silence, not the end of input; otherwise the wait would not last
  // until the scheduled Enter.
  t.console().ended_when_empty = false;
  text = c.text;
  bool insert = true;
  EditField(t.host(), 5, 10, c.width, 1, 7, text, insert, false, exit_code);
  // The field starts at column 10, hence nine blanks before the text.
  const ShadowScreen& screen = t.console().screen;
  // Deleted characters do not stay in sight.
  EXPECT_EQ(screen.RowText(5), std::string(9, ' ') + "SMI");
  // Eight columns from column 10 are 10 to 17, so 18 is the first one outside.
  ShadowScreen::Cell area = screen.CellAt(5, 17);  // the last column of the area
  EXPECT_EQ(area.foreground, 1);
  EXPECT_EQ(area.background, 7);
  EXPECT_EQ(screen.CellAt(5, 18).background, -1);  // nothing past the width
  // The colours the screen had are set again.
  EXPECT_EQ(t.console().TextAttribute(), 2);
}

TEST(FieldEditorTest, CursorFollowsTheOffset) {
  test::TestHost t;
  t.console().ended_when_empty = false;
  t.console().keys = {kRight, kRight};
  double when = t.clock().monotonic + 10;
  t.console().scheduled.emplace_back(when, "\r");
  std::string text = "SMITH";
  bool insert = true;
  int exit_code;
  EditField(t.host(), 3, 20, 10, 0, 7, text, insert, false, exit_code);
  // After the two Rights the cursor stood on the third character; the
  // last positioning before the wait says so.
  std::string out = t.console().output;
  // Searching backwards for row 3 finds the final positioning on the field's row and passes over
  // earlier ones.
  size_t last = out.rfind("\x1b[3;");
  // Must stop the test here, since substr throws when given npos.
  ASSERT_NE(last, std::string::npos);
  // Start column 20 plus offset 2 is 22; the whole sequence is seven characters long.
  EXPECT_EQ(out.substr(last, 7), "\x1b[3;22f");
}

}  // namespace
}  // namespace vortan
