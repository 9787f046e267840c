// The one trimming of text ends: blanks only unless a set is named.
#include <gtest/gtest.h>

#include <string>

#include "platform/Trim.h"

namespace vortan {
namespace {

// One table runs four trimmers over the same text. A tab or NUL at an end stops blank trimming, so
// "\t a \t" comes back whole, and only the call given " \t" cuts it to "a". The NUL row needs its
// explicit length 4, or the literal would end at once.
TEST(TrimTest, BlanksOnlyUnlessASetIsNamed) {
  struct Case {
    std::string text, both, leading, trailing, tabs_too;
  } cases[] = {
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b", "a b"},
      {"\t a \t", "\t a \t", "\t a \t", "\t a \t", "a"},
      {std::string("\0 x\0", 4), std::string("\0 x\0", 4), std::string("\0 x\0", 4),
       std::string("\0 x\0", 4), std::string("\0 x\0", 4)},
      {"x", "x", "x", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.text), c.both) << '[' << c.text << ']';
    EXPECT_EQ(TrimLeadingBlanks(c.text), c.leading) << '[' << c.text << ']';
    EXPECT_EQ(TrimTrailingBlanks(c.text), c.trailing) << '[' << c.text << ']';
    EXPECT_EQ(TrimCharacters(c.text, " \t"), c.tabs_too) << '[' << c.text << ']';
  }
}

}  // namespace
}  // namespace vortan
