// PRINT of words runs straight from its cached words as the pushes and
// the handler would.
#include "interp/DirectFormsCaseRun.h"

namespace vortan {
namespace {

using test::ShownCase;

class DirectFormsWalkTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DirectFormsWalkTest, RunsAsThePushesAndTheHandlerDo) {
  test::ExpectSameShownWithDirectForms(GetParam());
}

std::string ManyWords(int n) {
  std::string line = "PRINT";
  for (int k = 0; k < n; ++k) line += " " + std::to_string(k % 10);
  return line;
}

const ShownCase kCases[] = {
    // Words passed up to an ELSE among a keyword's words: the keyword runs
    // with the words right of it up to the ELSE, not those of its form.
    {"else_word_among_pushes",
     {"SET S 'abc'", "PRINT '[' X ']' : SET X LEFT S Else : IF 0 2"},
     "",
     "[]"},
    {"words_shown",
     {"SET N 'Ann'", "PRINT 'Hi ' N ', caller ' 5 UNSET '.'"},
     "",
     "Hi Ann, caller 5.\r\n"},
    {"counter_shown",
     {"SET I 0", "LOOP INCR I", "PRINT I ';'", "IF CALC I < 3 : GOTO LOOP"},
     "",
     " 3;"},
    // What a statement to the right left on the list is shown after the
    // words.
    {"result_below", {"PRINT 'x' LEFT 'abc' 2"}, "", "xab\r\n"},
    {"join_word", {"SET N 'b'", "PRINT 'a' & N 'c'"}, "", "abc\r\n"},
    // A quoted "&" is a name holding it: it joins what lies on either side.
    {"join_in_name", {"PRINT 'a' '&' 'b' 'c'"}, "", "abc\r\n"},
    {"join_at_bottom", {"PRINT 'a' 'b' '&'"}, "", "ab\r\n"},
    // A typed line read by an at-function runs a GO name, whose PRINT shows
    // the words the outer PRINT has not shown yet.
    {"at_function_runs_go",
     {"SET $$X$$ \"PRINT 'in go'\"", "PRINT 'a' '@INPUT()' 'b' 'c'", "PRINT 'after'"},
     "GO X\r",
     "in go"},
    {"at_function", {"PRINT 'a' '@CHR(66)' 'c'"}, "", "aBc\r\n"},
    {"caller_text", {"INPUT X", "PRINT '[' X '^B]'"}, "^Bz@CHR(65)\r", "^Bz@CHR(65)"},
    {"procedure_body", {"P PROC : PRINT 'ran'", "PRINT 'a' P 'b'"}},
    {"table_fields",
     {"SET NAME 'var'", "USE 'PEOPLE' : GET 2", "PRINT NAME ' ' CITY"},
     "",
     "BOB ROME"},
    // The word PRINT leaves in slot 1 is the target of a later SET whose
    // value is a result.
    {"word_left_in_slot", {"SET N 'x'", "PRINT 'a' N : SET LEN 12 : PRINT '[' N ']'"}, "", "[]"},
    {"reference_shown", {"SET N 'Ann'", "PRINT 'Hi <N>' '!'"}, "", "Hi Ann!"},
    // Showing a reference raises an error half-way (the COMMON file is a
    // directory): what was shown stays, the rest of the line does not run.
    {"error_half_way",
     {"MKDIR 'COMMON.VAR'", "PRINT 'a' '<ZZ>' 'b' 'c' : PRINT 'not'", "PRINT 'next'"},
     "S"},
    {"error_trapped",
     {"MKDIR 'COMMON.VAR'", "ONERROR PRINT 'trapped ' ERROR", "PRINT 'a' '<ZZ>' 'b'",
      "PRINT 'next'"},
     "",
     "trapped"},
    {"traced", {"SET N 'n'", "TRON : PRINT 'a' N : TROFF"}},
    {"many_words", {ManyWords(40)}},
    // A WHILE with no DO before it repeats an empty body: a line of no
    // words.
    {"empty_body_repeated", {"PRINT 'a' : WHILE 1", "PRINT 'after'"}, "", "after"},
    {"another_program",
     {"SET N 'main'", "PRINT 'in ' N", "RUN 'OTHER'"},
     "",
     "in other",
     {{"OTHER.PRO", test::ProgramText({"SET N 'other'", "PRINT 'in ' N"})}}},
};

INSTANTIATE_TEST_SUITE_P(Print, DirectFormsWalkTest, ::testing::ValuesIn(kCases),
                         test::ShownCaseName);

}  // namespace
}  // namespace vortan
