// The shadow screen fed lazily must show what the emulator fed every byte
// at once shows: the same cells, colours and cursor, however long the text
// and wherever the writes split it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/ShadowScreen.h"

namespace vortan {
namespace {

// Many lines of text, some wider than the screen, some overwritten after
// a CR, with CP437 letters and box characters among them; without
// `returns`, the lines end in LF alone and nothing returns the cursor.
std::string Bulk(int lines, unsigned seed, bool returns) {
  std::mt19937 rng(seed);
  std::string out;
  for (int i = 0; i < lines; ++i) {
    int length = int(rng() % 130);
    std::string line;
    for (int j = 0; j < length; ++j) {
      static const char kChars[] = "abcdefghij KLMNOP 0123456789 .,;\x84\x94\xC9\xCD\xBB\xB3";
      line.push_back(kChars[rng() % (sizeof kChars - 1)]);
    }
    if (returns && rng() % 7 == 0) line += "\rXY";
    out += line + (!returns || rng() % 5 == 0 ? "\n" : "\r\n");
  }
  return out;
}

// Every cell, its colours and the cursor, as one text to compare.
std::string Picture(const ShadowScreen& s) {
  std::string out;
  for (int r = 1; r <= ShadowScreen::kRows; ++r) {
    out += s.RowText(r) + "|";
    for (int c = 1; c <= ShadowScreen::kColumns; ++c) {
      ShadowScreen::Cell cell = s.CellAt(r, c);
      out += std::to_string(cell.foreground) + "," + std::to_string(cell.background) +
             (cell.bold ? "b" : "") + (cell.reverse ? "r" : "") + " ";
    }
    out += "\n";
  }
  return out + "cursor " + std::to_string(s.CursorRow()) + ";" + std::to_string(s.CursorColumn());
}

// The picture of `text` fed in short writes, each asked about at once:
// every byte reaches the emulator as it comes.
std::string EagerPicture(const std::string& text) {
  ShadowScreen screen;
  for (size_t at = 0; at < text.size(); at += 500) {
    screen.Feed(std::string_view(text).substr(at, 500));
    screen.CursorRow();
  }
  return Picture(screen);
}

struct ScreenCase {
  const char* name;
  std::string before;  // what comes before the long text
  std::string after;   // and after it
  bool returns = true;
};

TEST(ShadowScreenTest, LongTextShowsWhatEveryByteFedShows) {
  const ScreenCase cases[] = {
      {"colours and a cursor place", "\x1b[0;1;37;44m\x1b[2J\x1b[10;5H", "\x1b[0mend"},
      {"a scroll region keeps rows out of reach", "\x1b[2J\x1b[1;1Htop row\x1b[5;15r\x1b[12;1H",
       "last"},
      {"the cursor below a scroll region", "\x1b[2J\x1b[5;15r\x1b[17;1H", "last"},
      {"line feeds alone", "\x1b[5;9H", "end", false},
      {"returns only long before the end", "\x1b[5;9H", Bulk(100, 9, false) + "end"},
      {"plain text to the end, from the top row", std::string(25 * 80, '#') + "\x1b[H", "end"},
      {"the cursor saved before and restored after", "\x1b[3;7H\x1b[s", "\x1b[uhere"},
      {"another screen", "first screen\x1b[?1049h", "\x1b[?1049lback"},
      {"no automatic wrap", "\x1b[?7l\x1b[31m", "\x1b[K"},
      {"insert mode", "\x1b[4h", "\x1b[4lZ"},
      {"a title string with text in it", "\x1b]0;title\r\nmore\x07", "x"},
      {"a cut sequence around the text", "\x1b[", "5;5Hq"},
      // Plain text is passed over a word at a time: a sequence that starts
      // anywhere in one is still seen.
      {"a scroll region after one letter", "\x1b[2J\x1b[1;1Ha\x1b[5;15r\x1b[12;1H", "last"},
      {"a scroll region after seven letters", "\x1b[2J\x1b[1;1Habcdefg\x1b[5;15r\x1b[12;1H",
       "last"},
      {"a scroll region after nine letters and DEL", "\x1b[2Jabcdefghi\x7f\x1b[5;15r", "last"},
  };
  for (const ScreenCase& c : cases) {
    std::string text = c.before + Bulk(4000, 7, c.returns) + c.after;
    std::string expect = EagerPicture(text);
    // The whole text in one write leaves the screen to what a shrunk
    // backlog holds.
    for (size_t piece : {size_t(1), size_t(3), size_t(80), size_t(70000), text.size()}) {
      ShadowScreen lazy;
      for (size_t at = 0; at < text.size(); at += piece)
        lazy.Feed(std::string_view(text).substr(at, piece));
      EXPECT_EQ(Picture(lazy), expect) << c.name << ", pieces of " << piece;
    }
  }
}

// What the emulator shows after the text, fed to it whole in one go: the
// cells of the last lines, the colour set before, the cursor on the bottom
// row after the line the text ended with.
TEST(ShadowScreenTest, TheLastLinesOfALongTextAreOnTheScreen) {
  ShadowScreen s;
  s.Feed("\x1b[0;32m");
  for (int i = 1; i <= 100000; ++i) s.Feed("line " + std::to_string(i) + "\r\n");
  s.Feed("tail");
  EXPECT_EQ(s.RowText(1), "line 99977");
  EXPECT_EQ(s.RowText(24), "line 100000");
  EXPECT_EQ(s.RowText(25), "tail");
  EXPECT_EQ(s.CellAt(24, 1).foreground, 2);
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorColumn(), 5);
}

// One write longer than the emulator takes at once: no character is cut
// in two where it is handed over in pieces.
TEST(ShadowScreenTest, ALongWriteOfBoxCharactersShowsThemWhole) {
  ShadowScreen s;
  for (int lead = 0; lead < 3; ++lead) {
    // The box characters (═, three bytes each in UTF-8) after 0 to 2
    // letters: a piece can end after any byte of a character.
    s.Feed("\x1b[2J\x1b[H" + std::string(size_t(lead), 'a') + std::string(1500, '\xCD'));
    std::string row = std::string(size_t(lead), 'a');
    for (int i = lead; i < ShadowScreen::kColumns; ++i) row += "\u2550";
    EXPECT_EQ(s.RowText(1), row) << lead;
    row.clear();
    for (int i = 0; i < ShadowScreen::kColumns; ++i) row += "\u2550";
    for (int r = 2; r <= 18; ++r) EXPECT_EQ(s.RowText(r), row) << lead << " " << r;
    EXPECT_EQ(s.CursorRow(), 19) << lead;
    EXPECT_EQ(s.CursorColumn(), 61 + lead) << lead;
  }
}

}  // namespace
}  // namespace vortan
