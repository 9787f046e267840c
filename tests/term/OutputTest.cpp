// The output path: the three passes in their order, and what one pass
// produced is never read again by the next.
#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "interp/Variables.h"
#include "support/Fakes.h"
#include "term/Keys.h"
#include "term/Output.h"

using namespace std::string_literals;

namespace vortan {
namespace {

TEST(OutputTest, WhatTheCaretPassProducesIsNotReadAgain) {
  struct {
    const char* text;
    int mode;
    std::string shown;
  } cases[] = {
      {"^Pa", 0, "\x1b@a"},
      {"^Pa", 1, "\x1b@a"},
      {"^P@CHR(65)", 0, "\x1b@A"},  // the script's own "@" still counts
      {"^P^p", 0, "\x1b@\x1b"s + "A"},
      {"^@x", 0, "\x1b[@mx"},
      {"^<V>", 0, "\x1b[<mV>"},  // a produced "<" opens no reference
      {"^B@CHR(65)<V>", 0, "\x1b[1mAvalue"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    test::TestHost t;
    AssignVariable(t.host(), "V", "value");
    AssignVariable(t.host(), "MV", "wrong");
    t.host().output.terminal_mode = c.mode;
    OutputText(t.host(), c.text);
    EXPECT_EQ(t.console().TakeOutput(), c.shown);
  }
}

// The edges of a caller's text inside the script's: a code the script
// begins may not take the caller's bytes as its own.
TEST(OutputTest, CallersBytesAreReadByNoPass) {
  struct {
    std::string script_before, caller, script_after, shown;
  } cases[] = {
      {"^", "Bx", "", "\x1b[mBx"},               // a caret at the caller's text ends the script's
      {"@", "CHR(65)", "", "@CHR(65)"},          // an "@" whose name is the caller's
      {"@UPPER(", "@chr(65)", ")", "@CHR(65)"},  // the script's function, the caller's argument
      {"<", "V>", "", "<V>"},
      {"<V>", "<V>", "<V>", "val<V>val"},
      {"^B", "^B@CHR(65)<V>", "^0", "\x1b[1m^B@CHR(65)<V>\x1b[0m"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.script_before + c.caller + c.script_after);
    test::TestHost t;
    AssignVariable(t.host(), "V", "val");
    TextMarks marks;
    marks.Add(c.script_before.size(), c.script_before.size() + c.caller.size());
    OutputText(t.host(), c.script_before + c.caller + c.script_after, marks);
    EXPECT_EQ(t.console().TakeOutput(), c.shown);
  }
}

TEST(OutputTest, PrintAndControlLSendEscAt) {
  test::TestHost t;
  EXPECT_EQ(t.Run("PRINT '^Pa'"), "\x1b@a\r\n");
  // Ctrl-L in the line input: ESC@, a form feed and ESCA.
  t.console().Type("\x0c"s + "a\r");
  EXPECT_EQ(ReadLine(t.host()), "a");
  EXPECT_EQ(t.console().TakeOutput(), "\x1b@\x0c\x1b"s + "Aa\r\n");
}

}  // namespace
}  // namespace vortan
