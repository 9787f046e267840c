// The local screen's feed and image: the cursor save and restore of ANSI
// terminals, the pen, and an image painted back cell for cell.
#include <gtest/gtest.h>

#include <string>

#include "platform/ScreenImage.h"
#include "platform/ShadowScreen.h"

namespace vortan {
namespace {

TEST(ScreenImageTest, SavedCursorComesBackWithoutItsColours) {
  ShadowScreen screen;
  ScreenFeed feed;
  // Split in every piece: a sequence may arrive over several writes.
  std::string bytes = "\x1b[4;5fAGE:\x1b[s\x1b[31;42m   \x1b[u42";
  for (char c : bytes) feed.Feed(screen, std::string_view(&c, 1));
  EXPECT_EQ(screen.RowText(4), "    AGE:42");
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.CursorColumn(), 11);
  EXPECT_EQ(screen.CellAt(4, 9).background, 2);  // written after the restore, in the new colours
  EXPECT_EQ(feed.Attribute(), 1 + 16 * 2);
}

TEST(ScreenImageTest, PenFollowsTheColourSequences) {
  struct Case {
    const char* bytes;
    int attribute;
  } cases[] = {
      {"", 7},
      {"\x1b[33;44m", 3 + 16 * 4},
      {"\x1b[33;44m\x1b[0m", 7},
      {"\x1b[33;44m\x1b[m", 7},
      {"\x1b[1;32m", 2},
      {"\x1b[35mtext\x1b[2J\x1b[41m", 5 + 16 * 1},
      {"\x1b[36;40m\x1b[39m", 7},
  };
  for (const Case& c : cases) {
    ShadowScreen screen;
    ScreenFeed feed;
    feed.Feed(screen, c.bytes);
    EXPECT_EQ(feed.Attribute(), c.attribute) << c.bytes;
  }
}

TEST(ScreenImageTest, AnImagePaintsBackTheScreenItWasTakenFrom) {
  ShadowScreen screen;
  ScreenFeed feed;
  feed.Feed(screen,
            "\x1b[2J\x1b[1;1H\x1b[1;33;44mTop\x1b[0m\x1b[25;78Hend\x1b[10;10H\x1b[32m\xb0\xdb\x82");
  std::string image = ScreenImageOf(screen);
  ASSERT_EQ(image.size(), kImageBytes);
  EXPECT_EQ(image.substr(0, 2), std::string("T") + char(3 + 8 + 16 * 4));
  size_t at = (9 * 80 + 9) * 2;
  EXPECT_EQ(image.substr(at, 6), std::string("\xb0\x02\xdb\x02\x82\x02"));

  ShadowScreen other;
  ScreenFeed other_feed;
  other_feed.Feed(other, "\x1b[2J\x1b[5;5Hscribble\x1b[31m");
  other_feed.Feed(other, PaintScreenImage(image, other_feed));
  EXPECT_EQ(ScreenImageOf(other), image);
  EXPECT_EQ(other.CursorRow(), 5);  // the cursor stays where it was
  EXPECT_EQ(other.CursorColumn(), 13);
  EXPECT_EQ(other_feed.Attribute(), 1);  // and so does the pen
  EXPECT_EQ(PaintScreenImage("short", other_feed), "");
}

}  // namespace
}  // namespace vortan
