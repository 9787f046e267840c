// SAME, NOT, BOTH, EITHER, NEITHER and the truth words run straight from
// their cached words, and IF, CASE, NOT, BOTH, EITHER and NEITHER take the
// value of the statement on their right straight, as the pushes and the
// handlers would.
#include <string>

#include "interp/DirectFormsCaseRun.h"

namespace vortan {
namespace {

using test::ShownCase;

class DirectFormsTruthTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DirectFormsTruthTest, RunsAsThePushesAndTheHandlerDo) {
  test::ExpectSameShownWithDirectForms(GetParam());
}

// "TO" and words enough to leave `room` free places on the argument list.
std::string Filling(int room) {
  std::string s = "TO";
  for (int k = 0; k < 1024 - room; ++k) s += " 1";
  return s;
}

const ShownCase kTruthCases[] = {
    {"truths_of_words",
     {"SET A 'x'", "SET Z 0", "SET I 2", "DECR I", "DECR I",
      "PRINT BOTH A 1 '|' BOTH 1 '5' '|' EITHER Z NOPE '|' EITHER Z '-1' '|' NEITHER 0 Z",
      "PRINT NOT Z '|' NOT 1 '|' NOT NOPE '|' NOT I '|' NEITHER I 3",
      "PRINT YES '|' NO '|' TRUE '|' FALSE '|' ON '|' SAME I '0' '|' SAME I Z"},
     "",
     "0|-1|0|-1|-1"},
    {"truths_stored",
     {"SET S 'abc'", "SET A SAME S 'abc'", "SET B NOT S", "SET C BOTH 1 S", "SET D EITHER 0 S",
      "SET E NEITHER S 0", "SET F YES", "LET G NO", "PRINT A '|' B '|' C '|' D '|' E '|' F '|' G"},
     "",
     "-1|-1|0|0|-1|-1|0"},
    // IF and CASE of a word, of a value handed on and of a value left on
    // the list; ELSE and ENDIF turn word execution on again.
    {"if_steers",
     {"SET S 'lorem dolor'",
      "SET W 'dolor'",
      "SET I 1",
      "IF SAME W 'dolor' : PRINT 'a' : ELSE : PRINT 'b'",
      "ENDCASE",
      "IF SAME W 'x' : PRINT 'c' : ELSE : PRINT 'd'",
      "IF I : PRINT 'e' : ENDIF : PRINT 'f'",
      "IF NOPE : PRINT 'g' : ENDIF : PRINT 'h'",
      "IF LEN S : PRINT 'i'",
      "IF LEFT S 0 : PRINT 'j'",
      "IF INSTR S 'dol' : PRINT 'k'",
      "IF INSTR S 'zz' : PRINT 'l'",
      "IF MID S 7 1 : PRINT 'm'",
      "IF RIGHT '12' 1 : PRINT 'n'",
      "IF NOT I : PRINT 'o'",
      "IF NOT NOT I : PRINT 'p'",
      "IF YES : PRINT 'q'",
      "IF NO : PRINT 'r'",
      "IF BOTH I SAME W 'dolor' : PRINT 's'",
      "IF EITHER 0 SAME W 'x' : PRINT 't'",
      "IF CALC I < 2 : PRINT 'u'",
      "IF NEITHER 0 SAME W 'x' : PRINT 'v'",
      "IF LEFT S & '9' 1 : PRINT 'w'"},
     "",
     "i\r\nk\r\nn\r\np\r\nq\r\ns\r\nu\r\nv\r\n|"},
    {"if_nested",
     {"SET A 1", "SET Z 0",
      "IF SAME A 1 : PRINT 'a' : IF SAME Z 1 : PRINT 'b' : ELSE : PRINT 'c' : ENDIF : PRINT 'd'",
      "ENDCASE", "IF SAME A 0 : IF SAME A 1 : PRINT 'e' : ENDIF : PRINT 'f' : ENDIF : PRINT 'g'",
      "PRINT 'h'"},
     "",
     "a"},
    // A jump into a line whose IF is false skips the words after it there.
    {"goto_into_an_if",
     {"SET I 0", "GOTO INNER", "PRINT 'never'", "INNER INCR I", "IF SAME I ' 1' : GOTO INNER",
      "IF NOT SAME I ' 2' : PRINT 'wrong' : ENDIF : PRINT I"},
     "",
     " 2"},
    {"case_blocks",
     {"SET W 'two'", "CASE SAME W 'one'", "PRINT 'one'", "ENDCASE", "CASE SAME W 'two'",
      "PRINT 'two'", "ENDCASE", "CASE W", "PRINT 'word'", "ENDCASE", "CASE LEN W", "PRINT 'len'",
      "ENDCASE", "CASE NOT LEN W", "PRINT 'not'", "ENDCASE", "PRINT 'end'"},
     "",
     "two"},
    // An "&" at the top of the list below the value taken: the fetch joins
    // the value with what lies below it ("0" & "7" is true). A statement
    // of words joins it with its own last word.
    {"join_below",
     {"SET A 'a'", "SET B 'b'", "SET S '7'", "IF NO LEFT '&x' 1 S : PRINT 'if'",
      "PRINT NOT FALSE LEFT '&x' 1 S", "PRINT EITHER 0 NO LEFT '&x' 1 S",
      "PRINT NEITHER 0 NO LEFT '&x' 1 S", "IF Z LEFT '&x' 1 S : PRINT 'word'",
      "IF LEFT '&x' 1 S : PRINT 'result'", "IF SAME A B LEFT '&x' 1 S : PRINT 'same'",
      "PRINT NOT SAME A B LEFT '&x' 1 S", "PRINT EITHER 0 SAME A B LEFT '&x' 1 S",
      "PRINT EITHER 0 0 LEFT '&x' 1 S", "PRINT NOT 0 LEFT '&x' 1 S",
      "PRINT SAME 0 0 LEFT '&x' 1 S"},
     "",
     "if\r\n 0\r\n-1\r\n0\r\nword"},
    {"case_join_below",
     {"SET S '7'", "CASE NO LEFT '&x' 1 S", "PRINT 'run'", "ENDCASE"},
     "",
     "run"},
    // The value handed on is "&": the fetch of the word above it joins.
    {"value_is_a_join",
     {"SET S '5'", "PRINT EITHER 0 LEFT '&x' 1 TO S", "PRINT EITHER 0 & S", "PRINT BOTH 1 & S",
      "IF & S : PRINT 'if'", "IF LEFT '&x' 1 : PRINT 'no'"},
     "",
     "-1"},
    // A value beginning with the keyword mark is a procedure body: the
    // fetch runs it, and its empty value is false.
    {"mark_inside_a_text",
     {"P PROC : PRINT 'ran'", "SET Q 'x' & P", "IF MID Q 2 99 : PRINT 'true'",
      "PRINT NOT MID Q 2 99", "PRINT EITHER 0 MID Q 2 99", "CASE MID Q 2 99", "PRINT 'case'",
      "ENDCASE", "IF SAME P P : PRINT 'same'", "IF P : PRINT 'p'", "PRINT NOT P", "PRINT BOTH P 1"},
     "",
     "ran"},
    // The words left in the argument slots are read by a later SET whose
    // target slot holds a result.
    {"words_left_in_slots",
     {"SET A 'a'",
      "SET B 'b'",
      "IF SAME A B : PRINT 'no'",
      "SET 7 LEN 12",
      "PRINT '[' A ']'",
      "SET X 'x'",
      "PRINT EITHER X SAME A B",
      "SET 7 LEN 12",
      "PRINT '<' X '>'",
      "SET A 'a'",
      "PRINT NOT SAME A B",
      "SET 7 LEN 12",
      "PRINT '(' A ')'",
      "IF B",
      "SET LEN 12",
      "PRINT '{' B '}'",
      "CASE A",
      "SET LEN 12",
      "PRINT '/' A '/'",
      "SET A 'a'",
      "SET B 'b'",
      "PRINT NOT B",
      "SET LEN 12",
      "PRINT '-' B '-'",
      "PRINT BOTH A 1",
      "SET 7 LEN 12",
      "PRINT '=' A '='"},
     "",
     "[ 2]\r\n0\r\n< 2>\r\n-1\r\n( 2)\r\n{}\r\n//\r\n-1\r\n--\r\n0\r\n= 2="},
    {"caller_text",
     {"INPUT N", "IF SAME N '@chr(65)' : PRINT 'typed'", "IF N : PRINT 'not'",
      "PRINT NOT SAME N 'x' '|' EITHER N SAME N N '|' SAME N N", "CASE SAME N N", "PRINT 'case'",
      "ENDCASE", "SET M SAME N N", "PRINT M"},
     "@chr(65)\r",
     "typed"},
    {"table_fields",
     {"SET NAME 'var'", "USE 'PEOPLE'", "GET 1", "IF SAME NAME 'ANN' : PRINT 'field'",
      "PRINT NOT SAME CITY 'PARIS' EITHER 0 SAME NAME 'var' BOTH NAME 1", "IF NAME : PRINT 'n'",
      "USE ''", "IF SAME NAME 'var' : PRINT 'variable'"},
     "",
     "field"},
    {"record_fields",
     {"MAP R 10 5 F 5 G", "SET R.F 'abc'", "IF SAME R.F 'abc' : PRINT 'same'",
      "PRINT NOT R.G BOTH R.F 1", "CLEAR R", "ONERROR PRINT 'trapped ' ERROR", "IF R.F : PRINT 'x'",
      "PRINT 'after'"},
     "",
     "-10\r\ntrapped"},
    {"traced",
     {"SET A 'x'", "TRON", "IF SAME A 'x' : PRINT 'y'", "PRINT NOT A", "TROFF",
      "IF SAME A 'x' : PRINT 'z'"},
     "",
     "z"},
    // An error in the statement whose value IF takes: IF never runs.
    {"error_in_the_value_trapped",
     {"ONERROR PRINT 'trapped ' ERROR", "SET N '-1'", "IF LEFT 'abc' N : PRINT 'no'",
      "PRINT 'after'"},
     "",
     "trapped"},
    {"error_in_the_value", {"IF MID 'abc' 0 1 : PRINT 'no'", "PRINT 'not reached'"}},
    // The list is nearly full: the value (and a word above it) just fits,
    // or its push goes past the bound.
    {"list_room_if_yes_fits", {"IF YES " + Filling(1) + " : PRINT 'yes'"}, "", "yes"},
    {"list_full_if_yes", {"IF YES " + Filling(0) + " : PRINT 'yes'", "PRINT 'after'"}},
    {"list_full_if_same", {"IF SAME 1 1 " + Filling(1) + " : PRINT 'yes'", "PRINT 'after'"}},
    {"list_full_if_word", {"IF 1 " + Filling(0) + " : PRINT 'yes'", "PRINT 'after'"}},
    {"list_full_not_yes", {"PRINT NOT YES " + Filling(0), "PRINT 'after'"}},
    {"list_room_either_fits", {"PRINT EITHER 0 YES " + Filling(2)}, "", "-1"},
    {"list_full_either", {"PRINT EITHER 0 YES " + Filling(1), "PRINT 'after'"}},
    {"list_full_yes", {"PRINT YES " + Filling(0), "PRINT 'after'"}},
    {"program_loads_another",
     {"SET A 1", "IF SAME A 1 : PRUN 'U'"},
     "",
     "u",
     {{"U.PRO", test::ProgramText({"SET A 2", "IF SAME A 2 : PRINT 'u'"})}}},
};

INSTANTIATE_TEST_SUITE_P(Truth, DirectFormsTruthTest, ::testing::ValuesIn(kTruthCases),
                         test::ShownCaseName);

}  // namespace
}  // namespace vortan
