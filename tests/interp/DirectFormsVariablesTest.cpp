// SET and LET run straight from their cached words as the pushes and the
// handler would: a word stored, or a result on the argument list stored.
#include <string>

#include "interp/DirectFormsCaseRun.h"

namespace vortan {
namespace {

using test::ShownCase;

class DirectFormsVariablesTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DirectFormsVariablesTest, RunsAsThePushesAndTheHandlerDo) {
  test::ExpectSameShownWithDirectForms(GetParam());
}

// Words enough to fill the argument list up to two below its bound (SET
// with a word then just fits) and up to one below it (it then does not).
std::string Ones(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += k ? " 1" : "1";
  return s;
}

const ShownCase kSetCases[] = {
    {"words_stored",
     {"SET A 5", "SET B 'text'", "SET C A", "SET D NOPE", "LET E B", "SET F",
      "PRINT '[' A '|' B '|' C '|' D '|' E '|' F ']'"},
     "",
     "[5|text|5||text|]"},
    {"self_and_shared",
     {"SET A 'x'", "SET A A", "SET I 1", "SET J I", "INCR I", "SET K I", "INCR I", "PRINT A I J K"},
     "",
     "x 31 2"},
    {"results_stored",
     {"SET S 'abcdef'", "SET L LEFT S 3", "SET N LEN S", "SET C CALC N * 2", "SET S LEFT S 2",
      "PRINT L N C S"},
     "",
     "abc 6 12ab"},
    // The words a SET leaves in its argument slots are read by later
    // statements whose target slot holds a result: the value's in the
    // first, the target's in the second.
    {"value_word_left_in_slot",
     {"SET A 5", "SET B A", "SET LEN 12", "PRINT '[' A ']' B"},
     "",
     "[]5"},
    {"target_word_left_in_slot",
     {"SET A 5", "SET B A", "SET 7 LEN 12", "PRINT A '|' B"},
     "",
     "5| 2"},
    {"target_word_left_by_result_form",
     {"SET A 5", "SET B LEFT A 1", "SET 7 LEN 12", "PRINT A '|' B"},
     "",
     "5| 2"},
    // An "&" at the top of the list: the value's fetch (or the target's,
    // when the value is "&") joins what lies below.
    {"join_below_word", {"SET X 'b' LEFT '&x' 1 7", "PRINT '[' X ']'"}, "", "[b7]"},
    {"join_below_result", {"SET X 'q'", "SET X LEFT '&x' 1 7", "PRINT LEN X"}, "", " 0"},
    {"value_is_a_join",
     {"SET X 'q'", "SET X '&' LEFT 'zz' 1", "SET Y 'r'", "SET Y & LEFT 'w' 1", "PRINT LEN X LEN Y"},
     "",
     " 0 0"},
    {"list_nearly_full", {"SET X 'a' TO " + Ones(1022), "PRINT '[' X ']'"}, "", "[a]"},
    {"list_full_for_word", {"SET X 'a' TO " + Ones(1023), "PRINT '[' X ']'"}},
    {"list_full_for_result", {"SET X TO " + Ones(1024), "PRINT '[' X ']'"}},
    {"list_full_for_result_fits", {"SET X TO " + Ones(1023), "PRINT '[' X ']'"}, "", "[1]"},
    // SET of a value handed on by the statement on its right (LEN): the
    // value and the target need two slots.
    {"list_nearly_full_for_taken",
     {"SET X LEN 'ab' TO " + Ones(1022), "PRINT '[' X ']'"},
     "",
     "[ 2]"},
    {"list_full_for_taken", {"SET X LEN 'ab' TO " + Ones(1023), "PRINT '[' X ']'"}},
    {"join_below_taken", {"SET X 'q'", "SET X LEN 'abc' LEFT '&x' 1", "PRINT '[' X ']'"}},
    // A procedure body in the target runs when the target is fetched; one
    // in the value runs and leaves nothing to store.
    {"procedure_body_target",
     {"P PROC : PRINT 'ran'", "SET P 5", "PRINT 'P=' P", "Q PROC : PRINT 'too'", "SET Q LEN 'abc'",
      "PRINT 'Q=' Q"},
     "",
     "ran"},
    {"procedure_body_value",
     {"P PROC : PRINT 'ran'", "SET X P", "PRINT '[' X ']'", "SET Y LEFT P 3", "PRINT '[' Y ']'"},
     "",
     "ran"},
    // The body fetched as the value removes the target: its slot then
    // holds the next variable, and the assignment makes the target anew.
    {"table_changed_by_fetched_body",
     {"P PROC : CLEAR X", "SET X 'x'", "SET Y 'y'", "SET X TO P", "PRINT '[' X '|' Y ']'"},
     "",
     "[|y]"},
    // The body fetched as the value opens a table whose field has the
    // target's name: the field takes the assignment.
    {"fetched_body_opens_a_table",
     {"SET DB 'PEOPLE'", "P PROC : USE DB : GET 1", "SET NAME 'var'", "SET NAME TO P",
      "PRINT '[' NAME ']'", "USE ''", "PRINT '(' NAME ')'"},
     "",
     "[]"},
    {"record_and_map_fields",
     {"MAP R 14 4 F 10 G", "SET R.F 'abc'", "SET X R.F", "SET R.G LEN X", "SET Y R.G",
      "SET Z TO R.F", "PRINT X '|' Y '|' Z '|' R"},
     "",
     "abc |"},
    // The value's fetch raises the lookup's error of a field whose record
    // is gone.
    {"record_missing_trapped",
     {"ONERROR PRINT 'trapped ' ERROR", "MAP R 4 4 F", "SET A 1", "CLEAR R", "SET X TO R.F",
      "PRINT A X"},
     "",
     "(103)"},
    {"record_missing", {"MAP R 4 4 F", "CLEAR R", "SET X 'k'", "SET X TO R.F", "PRINT 'after'"}},
    {"errors_trapped",
     {"ONERROR PRINT 'trapped ' ERROR", "SET A 'x'", "SET B A : SET C CALC 1 / 0", "PRINT A B C"},
     "",
     "trapped"},
    // While a table is open its fields answer for plain names and take
    // their assignments, even where a variable of the name exists.
    {"table_fields",
     {"SET NAME 'var'", "SET X 'x'", "USE 'PEOPLE'", "GET 1", "SET Y NAME", "SET NAME X",
      "SET Z NAME", "SET CITY LEN 'abcd'", "SET W CITY", "USE ''", "SET V NAME",
      "PRINT Y '|' Z '|' W '|' V"},
     "",
     "ANN|x| 4|var"},
    // Caller text keeps its marks through SET: the typed codes never expand.
    {"caller_text",
     {"INPUT N", "SET M N", "SET L LEFT N 8", "SET K LEN N", "SET J K", "PRINT M '|' L '|' J"},
     "@chr(65)^b\r",
     "@chr(65)^b|@chr(65)| 10"},
    {"traced",
     {"TRON", "SET A 'x'", "SET B LEFT A 1", "TROFF", "SET C B", "PRINT A B C"},
     "",
     "xxx"},
    // A statement changes the table while the line runs: the slots found
    // before stand for other names afterwards.
    {"table_changed_in_line",
     {"SET A 'x'", "SET B A : CLEAR A : SET C A", "SET D B", "SET E LEFT C 1",
      "PRINT A '|' B '|' C '|' D '|' E"}},
    // A program that loads another: the same line numbers hold other words.
    {"program_loads_another",
     {"SET A 'one'", "SET B A", "PRUN 'U'"},
     "",
     "two|two",
     {{"U.PRO", test::ProgramText({"SET B 'two'", "SET A B", "PRINT A '|' B"})}}},
    {"program_runs_another",
     {"SET A 'one'", "SET B A", "RUN 'U'"},
     "",
     "two|two",
     {{"U.PRO", test::ProgramText({"SET B 'two'", "SET A B", "PRINT A '|' B"})}}},
    // SET name head & tail: a text built a piece at a time grows in place
    // only while its variable alone holds it.
    {"joined",
     {"SET A 'ab'", "SET B A & 'cd'", "SET A A & 'x'", "SET C A", "SET A A & 'y'", "SET D B & B",
      "SET B B & B", "SET E NOPE & NOPE", "SET F 'f' & NOPE",
      "PRINT A '|' B '|' C '|' D '|' E '|' F"},
     "",
     "abxy|abcdabcd|abx|abcdabcd||f"},
    {"joined_in_a_loop",
     {"SET S ''", "LOOP INCR I", "SET S S & I", "IF CALC I < 60 : GOTO LOOP",
      "PRINT LEN S RIGHT S 6"},
     "",
     " 59 60"},
    // The text appended in place no longer reads as the number it was.
    {"joined_number",
     {"SET I 5", "INCR I", "SET J I & '5'", "PRINT I J", "SET I I & '5'", "INCR I", "PRINT I"},
     "",
     " 66"},
    {"joined_join_below", {"SET S 'a'", "SET S S & 'b' LEFT '&x' 1 7", "PRINT '[' S ']'"}},
    {"joined_head_is_a_join", {"SET S 'a'", "SET S & & 'b' LEFT 'zz' 1", "PRINT LEN S"}},
    {"joined_list_nearly_full",
     {"SET S 'a'", "SET S S & 'b' TO " + Ones(1020), "PRINT S"},
     "",
     "ab"},
    {"joined_list_full", {"SET S 'a'", "SET S S & 'b' TO " + Ones(1021), "PRINT S"}},
    {"joined_words_left_in_slots",
     {"SET A 'a'", "SET B 'b'", "SET C A & B", "SET LEN 12", "SET 7 8 LEN 12", "SET 7 8 9 LEN 12",
      "PRINT A '|' B '|' C"},
     "",
     "8||8"},
    {"joined_procedure_bodies",
     {"P PROC : PRINT 'ran'", "SET Q P & 'x'", "SET R 'r' & P", "SET P P & 'x'",
      "PRINT '[' Q '|' R '|' LEN P ']'"},
     "",
     "ran"},
    // A body that appends to its own variable while it runs from it.
    {"joined_body_grows_itself",
     {"P PROC : SET P P & ' 1' : PRINT LEN P", "SET Z TO P", "SET Z TO P", "PRINT LEN P"}},
    {"joined_caller_text",
     {"INPUT N", "SET N N & '^b'", "SET M '@chr(66)' & N", "PRINT N '|' M"},
     "@chr(65)\r",
     "@chr(65)\x1b[34m|B@chr(65)\x1b[34m"},
    {"joined_table_fields",
     {"SET NAME 'var'", "USE 'PEOPLE'", "GET 1", "SET NAME NAME & 'x'", "SET X NAME & CITY",
      "USE ''", "PRINT NAME '|' X"},
     "",
     "var|"},
};

INSTANTIATE_TEST_SUITE_P(Set, DirectFormsVariablesTest, ::testing::ValuesIn(kSetCases),
                         test::ShownCaseName);

}  // namespace
}  // namespace vortan
