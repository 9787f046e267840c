// GOTO, GOSUB, CALL, WHILE and UNTIL run straight from their cached words
// as the push and the handler would: a line number, a label's line kept
// while the store is unchanged, a procedure body run as its fetch runs it,
// a loop's condition taken from the statement that computes it.
#include <string>
#include <vector>

#include "interp/DirectFormsCaseRun.h"

namespace vortan {
namespace {

using test::ProgramText;
using test::ShownCase;

class DirectFormsControlTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DirectFormsControlTest, RunsAsThePushAndTheHandlerDo) {
  test::ExpectSameShownWithDirectForms(GetParam());
}

std::string Ones(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += k ? " 1" : "1";
  return s;
}

const ShownCase kJumpCases[] = {
    {"label_in_a_loop",
     {"SET I 0", "LOOP INCR I", "PRINT 'at ' I", "IF CALC I < 3 : GOTO LOOP", "PRINT 'end'"},
     "",
     "at  3\r\nend"},
    // The label is matched without regard to case, accents included (a
    // lower-case target word is no plain name: the handler's way).
    {"label_in_mixed_case",
     {"GOTO THERE", "PRINT 'skipped'", "There PRINT 'there'", "goto Back", "PRINT 'skipped'",
      "BACK PRINT 'back'"},
     "",
     "there\r\nback"},
    {"label_with_accents",
     {"GOTO TH\x90RE", "PRINT 'skipped'", "th\x82re PRINT 'accented'"},
     "",
     "accented"},
    // Halves round to even: 7.5 is line 8.
    {"number_in_a_variable",
     {"SET L 4", "GOTO L", "PRINT 'skipped'", "PRINT 'at four'", "SET M CALC 15 / 2", "GOTO M",
      "PRINT 'skipped'", "PRINT 'at eight'"},
     "",
     "at four\r\nat eight"},
    // A variable whose value is no number: its word is the label.
    {"text_in_a_variable",
     {"SET THERE 'x'", "GOTO THERE", "PRINT 'skipped'", "THERE PRINT 'there'"},
     "",
     "there"},
    // A number word, and a literal word that is no number: its label
    // would be what an earlier name left in the slot.
    {"literal_words",
     {"GOTO 3", "PRINT 'skipped'", "SET X LATER", "GOTO 0", "PRINT 'after'", "LATER PRINT 'l'"}},
    {"line_number_out_of_range_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "SET L 40000", "GOTO L", "PRINT 'after'"},
     "",
     "trapped  6"},
    {"label_missing", {"PRINT 'a'", "GOTO NOWHERE", "PRINT 'b'"}, "S", "(100)"},
    {"label_missing_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "GOTO NOWHERE", "PRINT 'after'"},
     "",
     "trapped  100"},
    {"gosub_label_missing_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "GOSUB NOWHERE", "PRINT 'after'"},
     "",
     "trapped  100"},
    // An "&" below the word: the fetch joins it with what lies below, here
    // to line 10.
    {"join_below",
     {"INCR N", "IF CALC N > 1 : END", "SET L 1", "GOTO L LEFT '&x' 1 0", "PRINT 'five'",
      "PRINT 'six'", "PRINT 'seven'", "PRINT 'eight'", "PRINT 'nine'", "PRINT 'ten'"},
     "",
     "ten"},
    {"list_full",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "GOTO THERE TO " + Ones(1024), "THERE PRINT 'there'"},
     "",
     "trapped  9"},
    // Caller text: the typed number is a value with the caller's marks.
    {"typed_line_number",
     {"INPUT L", "GOTO L", "PRINT 'skipped'", "PRINT 'at four'"},
     "4\r",
     "at four"},
    // A procedure body in the variable runs when it is fetched; its word
    // is then the label.
    {"procedure_body_target",
     {"BODY PROC : INCR K : PRINT 'ran ' K", "IF CALC K > 1 : END", "GOTO BODY"},
     "",
     "ran"},
    // While a table is open its fields answer for plain names.
    {"table_field_target",
     {"SET CITY 6", "SET NAME 11", "USE 'PEOPLE'", "GET 1", "GOTO CITY", "PRINT 'skipped'",
      "CITY PRINT 'c'", "USE ''", "GOTO NAME", "PRINT 'skipped'", "PRINT 'at eleven'"},
     "",
     "c\r\nat eleven"},
    {"traced",
     {"TRON", "GOTO THERE", "PRINT 'skipped'", "THERE TROFF", "GOTO ONWARD", "PRINT 'skipped'",
      "ONWARD PRINT 'next'"},
     "",
     "next"},
    // The word a name leaves in its argument slot is read by a later
    // statement whose target slot holds a result.
    {"word_left_in_slot", {"SET L 3", "GOTO L", "SET LEN 12", "PRINT '[' L ']'"}, "", "[]"},
    {"gosub_nesting",
     {"GOSUB A", "PRINT 'back'", "END", "A PRINT 'in a'", "GOSUB B", "PRINT 'a again'", "RETURN",
      "B PRINT 'in b'", "SET L 12", "GOSUB L", "RETURN", "PRINT 'twelve'", "RETURN"},
     "",
     "in a\r\nin b\r\ntwelve\r\na again\r\nback"},
    // A return stack that is full refuses the next GOSUB.
    {"gosub_too_deep",
     {"ONERROR \"PRINT 'deep ' D ERROR\"", "SET D 0", "R INCR D", "GOSUB R"},
     "",
     "deep "},
    {"return_without_gosub_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "GOSUB A", "RETURN", "A RETURN"},
     "",
     "trapped  100"},
    {"jump_from_a_procedure_body",
     {"J PROC : GOTO THERE", "CALL J", "PRINT 'skipped'", "THERE PRINT 'there'"}},
    // The same line text in the program the first loads: its label lies
    // elsewhere there.
    {"into_a_program_run_from_a_program",
     {"INCR N", "GOTO ONWARD", "PRINT 'T skipped'", "ONWARD PRINT 'T at 4'",
      "IF CALC N < 2 : RUN 'U'"},
     "",
     "U at 3",
     {{"U.PRO",
       ProgramText({"INCR N", "GOTO ONWARD", "ONWARD PRINT 'U at 3'", "PRINT 'U at 4'"})}}},
    {"into_a_program_prun_from_a_program",
     {"INCR N", "GOTO ONWARD", "PRINT 'T skipped'", "ONWARD PRINT 'T at 4'",
      "IF CALC N < 2 : PRUN 'U'"},
     "",
     "U at 3",
     {{"U.PRO",
       ProgramText({"INCR N", "GOTO ONWARD", "ONWARD PRINT 'U at 3'", "PRINT 'U at 4'"})}}},
    // A line typed at the prompt between two runs of the store moves the
    // label above the line it was found on.
    {"store_changed_between_runs",
     {"GOTO THERE", "PRINT 'skipped'", "PRINT 'skipped'", "THERE PRINT 'there'"},
     "2 THERE PRINT 'moved'\rRUN\r",
     "moved"},
};

// Q0 to Q259, each a body of its own text, and P, which calls them all.
std::vector<std::string> ManyCalls() {
  std::vector<std::string> lines;
  std::string calls = "P PROC";
  for (int k = 0; k < 260; ++k) {
    lines.push_back("Q" + std::to_string(k) + " PROC : SET M " + std::to_string(k));
    calls += " : CALL Q" + std::to_string(k);
  }
  lines.push_back(calls + " : PRINT 'p done ' M");
  lines.push_back("CALL P");
  lines.push_back("CALL P");
  return lines;
}

const ShownCase kCallCases[] = {
    {
        "procedures_in_a_loop",
        {"ADD1 PROC : INCR A", "ADD2 PROC : SET B CALC B + 2", "SET I 0", "LOOP INCR I",
         "CALL ADD1 : CALL ADD2", "IF CALC I < 3 : GOTO LOOP", "PRINT A B"},
    },
    // The body changes the variable that holds it: the running body is
    // the one fetched, the next CALL runs the new text.
    {"procedure_changes_its_variable",
     {"P PROC : PRINT 'first' : SET P 'PRINT ''second'''", "CALL P", "CALL P", "PRINT 'end'"},
     "",
     "first"},
    {"procedure_clears_the_table",
     {"P PROC : CLEAR : PRINT 'cleared'", "SET X 'x'", "CALL P", "PRINT '[' X ']'"}},
    // Ordinary text is tokenized and run: the handler's way.
    {"call_of_ordinary_text",
     {"SET T \"PRINT 'from text'\"", "CALL T", "CALL NOTHING", "PRINT 'end'"},
     "",
     "from text"},
    // A procedure that calls itself: nesting past the limit is error 201.
    {"nested_past_the_limit",
     {"ONERROR \"PRINT 'deep ' D ERROR\"", "R PROC : INCR D : CALL R", "CALL R", "PRINT 'after'"}},
    {"nested_past_the_limit_untrapped", {"R PROC : INCR D : CALL R", "CALL R", "PRINT D"}, "S"},
    // A procedure body pushed as an argument runs when it is fetched.
    {"body_pushed_as_an_argument",
     {"P PROC : PRINT 'ran'", "SET X P", "PRINT LEFT P 3", "CALL P X"},
     "",
     "ran"},
    {"typed_name_called",
     {"P PROC : PRINT 'ran'", "INPUT N", "CALL N", "SET Q N", "CALL Q"},
     "P\r"},
    {"join_below", {"P PROC : PRINT 'ran'", "CALL P LEFT '&x' 1 'Q'", "PRINT 'end'"}},
    {"table_field_called",
     {"NAME PROC : PRINT 'ran'", "USE 'PEOPLE'", "GET 1", "CALL NAME", "USE ''", "CALL NAME"},
     "",
     "ran"},
    {"traced", {"P PROC : PRINT 'ran'", "TRON", "CALL P", "TROFF", "CALL P"}, "", "ran"},
    {"error_in_body_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "P PROC : SET X CALC 1 / 0", "CALL P", "PRINT 'after'"},
     "",
     "trapped"},
    {"jump_in_body_to_another_program",
     {"P PROC : RUN 'U'", "CALL P", "PRINT 'not here'"},
     "",
     "in u",
     {{"U.PRO", ProgramText({"PRINT 'in u'"})}}},
    // One call site (in C's body) while the programs loaded one after
    // another each define P again (the last with the first one's text, its
    // literal made again): each call runs the body the variable holds then.
    {"same_call_site_new_bodies",
     {"C PROC : CALL P", "P PROC : PRINT 'a'", "CALL C", "PRUN 'U'"},
     "",
     "end",
     {{"U.PRO", ProgramText({"P PROC : PRINT 'b' 'b'", "CALL C", "PRUN 'V'"})},
      {"V.PRO", ProgramText({"P PROC : PRINT 'a'", "CALL C", "PRINT 'end'"})}}},
    // The body pushes nothing: run at the full list, it would end the
    // program instead of the push's error.
    {"list_full",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "CALL P TO " + Ones(1024), "PRINT 'after'", "END",
      "P PROC : END"},
     "",
     "trapped  9"},
    // A body whose words name a keyword past the table: the generic walk
    // finds it and errs.
    {"body_past_the_table",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "CALL P", "PRINT 'after'", "END",
      "P PROC : PRINT \x02"
      "999 X"},
     "",
     "after"},
    // TRON on the calling line: the body's words are traced.
    {"traced_from_the_calling_line",
     {"P PROC : PRINT 'ran'", "CALL P", "TRON : CALL P : TROFF", "CALL P"}},
    {"return_in_a_body",
     {"GOSUB A", "PRINT 'back'", "END", "A CALL R", "PRINT 'skipped'", "R PROC : RETURN"},
     "",
     "back"},
    // The name the call pushed stays in its argument slot for a later
    // statement of the line to assign to.
    {"word_left_in_slot",
     {"P PROC : SET K CALC K + 1", "CALL P : SET LEN 12", "CALL P", "PRINT '[' K ']'"}},
    // A typed line that is a procedure body: caller text, the handler's way.
    {"typed_body",
     {"INPUT T", "SET Q T", "CALL Q", "PRINT 'end'"},
     "\x02"
     "3 'x'\r",
     "end"},
    // The body calls so many other bodies that the caches let go of its
    // own words while it runs: it still walks them.
    {"body_words_let_go_while_it_runs", ManyCalls(), "", "p done 259"},
};

std::string ManyDos(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "DO : ";
  return s;
}

const ShownCase kLoopCases[] = {
    {"while_counts",
     {"SET K 0 : DO : INCR K : PRINT K : WHILE CALC K < 3", "PRINT 'end'"},
     "",
     " 3\r\nend"},
    {"until_counts",
     {"SET K 0 : DO : INCR K : PRINT K : UNTIL CALC K > 2 : PRINT 'end ' K"},
     "",
     " 3\r\nend  3"},
    {"while_length",
     {"SET S 'xyz' : DO : SET S LEFT S CALC LEN S - 1 : PRINT '[' S ']' : WHILE LEN S"},
     "",
     "[]"},
    // A true WHILE with nothing on the loop stack repeats the empty entry:
    // the line ends there.
    {"while_without_do",
     {"PRINT 'before' : WHILE CALC 1 < 2 : PRINT 'never'", "UNTIL CALC 1 > 2 : PRINT 'never'",
      "PRINT 'next'"},
     "",
     "before\r\nnext"},
    {"nested",
     {"SET I 0 : DO : INCR I : SET J 0 : DO : INCR J : PRINT I J : WHILE CALC J < 2 : WHILE "
      "CALC I < 3",
      "PRINT 'end'"},
     "",
     " 3 2\r\nend"},
    {"in_a_procedure_body",
     {"P PROC : SET K 0 : DO : INCR K : WHILE CALC K < 5 : PRINT 'k ' K", "CALL P", "CALL P"},
     "",
     "k  5"},
    // The condition's value form declines: the handlers' way.
    {"condition_of_a_body", {"P PROC : INCR N", "DO : INCR K : WHILE CALC K < P : PRINT K N"}},
    // A part of a text that holds a procedure body: fetched as the
    // condition, it runs as the body.
    {"condition_is_a_body",
     {"P PROC : INCR N : PRINT 'ran ' N", "SET Q 'x' & P",
      "DO : INCR K : WHILE MID Q 2 99 : PRINT 'k ' K N"},
     "",
     "ran  1"},
    // While a table is open its fields may answer for plain names.
    {"condition_with_a_table_open",
     {"USE 'PEOPLE'", "GET 1", "SET K 0 : DO : INCR K : WHILE CALC K < 3 : PRINT 'k ' K", "USE ''"},
     "",
     "k  3"},
    {"condition_errs_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", "SET D '1E+308'",
      "DO : INCR K : PRINT K : WHILE CALC D * D", "PRINT 'after'"}},
    {"jump_out_of_a_loop",
     {"DO : INCR K : IF CALC K > 3 : GOTO OUT : ENDIF : WHILE CALC K < 10 : PRINT 'k ' K",
      "PRINT 'skipped'", "OUT PRINT 'out ' K"},
     "",
     "out"},
    {"traced", {"TRON : DO : INCR K : WHILE CALC K < 3 : TROFF", "PRINT K"}},
    {"else_word_in_the_body",
     {"DO : INCR K : IF CALC K > 1 : PRINT 'x' : ENDIF : WHILE CALC K < 3 : PRINT 'k ' K"},
     "",
     "k  3"},
    {"stack_overflow_trapped",
     {"ONERROR \"PRINT 'trapped ' ERROR\"", ManyDos(33) + "UNTIL CALC K > 0", "PRINT 'after'"},
     "",
     "trapped  104"},
};

INSTANTIATE_TEST_SUITE_P(Calls, DirectFormsControlTest, ::testing::ValuesIn(kCallCases),
                         test::ShownCaseName);

INSTANTIATE_TEST_SUITE_P(Loops, DirectFormsControlTest, ::testing::ValuesIn(kLoopCases),
                         test::ShownCaseName);

// Under a bound on repeats (the fuzzers' hosts) each body a call runs
// counts as one, and the host ends at the same call both ways.
// So does each repeat of a loop body.
TEST(DirectFormsControlBoundTest, CalledBodiesAndLoopsCountAsRepeats) {
  const std::vector<std::string> programs[] = {
      {"P PROC : INCR N : PRINT 'n' N", "L CALL P", "GOTO L"},
      {"DO : INCR K : PRINT K : WHILE CALC K > 0"},
      {"DO : INCR K : PRINT K : UNTIL CALC K < 0"},
  };
  for (const auto& lines : programs) {
    test::DirectFormRun run;
    run.lines = lines;
    run.step_limit = 1000;
    run.repeat_limit = 5;
    for (bool precompile : {false, true}) {
      std::string generic = test::RunWithDirectForms(run, false, precompile);
      EXPECT_EQ(test::RunWithDirectForms(run, true, precompile), generic) << lines[0];
      EXPECT_NE(generic.find("|exit|0"), std::string::npos) << generic;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jumps, DirectFormsControlTest, ::testing::ValuesIn(kJumpCases),
                         test::ShownCaseName);

}  // namespace
}  // namespace vortan
