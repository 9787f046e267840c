// The screen services in ANSI and TTY mode.
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "term/ScreenServices.h"

namespace vortan {
namespace {

TEST(ScreenServicesTest, AnsiAndTtyForms) {
  for (int mode : {0, 1}) {
    test::TestHost t;
    t.host().output.terminal_mode = mode;
    ClearScreen(t.host());
    PositionCursor(t.host(), 5, 10);
    // A row of -1 is raised to 1 in the ANSI form and goes out as 1;3f.
    PositionCursor(t.host(), -1, 3);
    SetColours(t.host(), 7, 0);
    // Colour numbers are added to 30 and 40 with no limit at 7, so 9 and 1 give 39;41.
    SetColours(t.host(), 9, 1);
    std::string out = t.console().TakeOutput();
    if (mode == 0)
      EXPECT_EQ(out, "\x1b[2J\x1b[;f\x1b[5;10f\x1b[1;3f\x1b[37;40m\x1b[39;41m");
    else
      EXPECT_EQ(out, "\x1b+\r\n\r\n");
  }
}

TEST(ScreenServicesTest, SavedCursorTextGoesToTheLocalScreenOnly) {
  test::TestHost t;
  t.host().output.terminal_mode = 1;
  PrintAtSavedCursor(t.host(), "42");
  EXPECT_EQ(t.console().TakeOutput(), "\x1b[s42\x1b[u");
}

// The second half relies on the position set in the first: "Hi" is printed from row 5, column 10,
// so that cell must carry the bold of ^B and the colour 6 of ^c.
TEST(ScreenServicesTest, PositioningMovesTheShadowCursor) {
  test::TestHost t;
  PositionCursor(t.host(), 5, 10);
  EXPECT_EQ(t.console().screen.CursorRow(), 5);
  EXPECT_EQ(t.console().screen.CursorColumn(), 10);
  t.Run("PRINT '^B^cHi'");
  auto cell = t.console().screen.CellAt(5, 10);
  EXPECT_TRUE(cell.bold);
  EXPECT_EQ(cell.foreground, 6);
}

}  // namespace
}  // namespace vortan
