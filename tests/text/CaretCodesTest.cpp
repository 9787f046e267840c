// Caret codes in ANSI and TTY mode.
#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "term/Output.h"
#include "text/CaretCodes.h"

namespace vortan {
namespace {

// A pair of carets is one code, so in "x^^y" the y is plain text and does not select yellow. A
// caret at the end gives a reset, and an unlisted letter such as Z is passed on inside the
// sequence. In TTY mode only ^P and ^p still produce anything.
TEST(CaretCodesTest, BothModes) {
  struct {
    const char* text;
    std::string ansi;
    std::string tty;
  } cases[] = {
      {"^B^cHello^0", "\x1b[1m\x1b[36mHello\x1b[0m", "Hello"},
      {"^P^p",
       "\x1b@\x1b"
       "A",
       "\x1b@\x1b"
       "A"},
      {"end^", "end\x1b[m", "end"},
      {"x^^y", "x\x1b[\x1b[35my", "xy"},
      {"^Z", "\x1b[Zm", ""},
      {"^b^B^U", "\x1b[34m\x1b[1m\x1b[44m", ""},
      {"^1^7", "\x1b[1m\x1b[7m", ""},
      {"^_^I^F", "\x1b[4m\x1b[7m\x1b[5m", ""},
      {"^n^r^g^y^m^w", "\x1b[30m\x1b[31m\x1b[32m\x1b[33m\x1b[35m\x1b[37m", ""},
      {"^N^R^G^Y^M^C^W", "\x1b[40m\x1b[41m\x1b[42m\x1b[43m\x1b[45m\x1b[46m\x1b[47m", ""},
      {"no codes", "no codes", "no codes"},
      {"^^^", "\x1b[\x1b[35m\x1b[m", ""},
  };
  for (auto& c : cases) {
    // The expansion works in place, so each mode needs its own copy.
    std::string a = c.text, t = c.text;
    ExpandCaretCodes(0, a);
    ExpandCaretCodes(1, t);
    EXPECT_EQ(a, c.ansi) << c.text;
    EXPECT_EQ(t, c.tty) << c.text;
  }
}

// Contrast "end^" above, where the last caret becomes a reset.
TEST(CaretCodesTest, OneCharacterTextIsNeverExpanded) {
  test::TestHost t;
  OutputText(t.host(), "^");
  EXPECT_EQ(t.console().TakeOutput(), "^");
}

}  // namespace
}  // namespace vortan
