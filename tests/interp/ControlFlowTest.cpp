// Conditions and control flow as little programs with their output.
#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace vortan {
namespace {

// Runs short programs on a fresh TestHost each and compares what they print. The table of cases
// feeds one parameterized test, which strips the echo and compiler progress before comparing whole
// outputs; a case's name becomes its test name, so it must be unique and made of letters, digits
// and underscores. Errors, nesting depth and ONERROR have tests of their own, which look for parts
// of the output and type C to cancel at the error question.
struct ProgramCase {
  const char* name;
  std::vector<std::string> source;
  std::string output;
  // When set, the program goes through the compiler before it runs. It is the fourth initializer,
  // so a case that needs it must give its output first, even an empty one.
  bool precompile = false;
};

class ControlFlowPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ControlFlowPrograms, Output) {
  test::TestHost t;
  auto e = t.RunProgram(GetParam().source, "", GetParam().precompile);
  // The typed RUN line is echoed first; the compiler's progress counter
  // (local only, between cursor save and restore) is left out.
  std::string out = e.output.substr(e.output.find("\r\n") + 2);
  // Each pass removes one stretch from the cursor save through the restore; the 3 covers the
  // restore sequence itself. With a save at 10 and its restore at 25, 25 + 3 - 10 = 18 characters
  // go, positions 10 to 27. The search then starts over because the text has become shorter.
  for (size_t s; (s = out.find("\x1b[s")) != std::string::npos;)
    out.erase(s, out.find("\x1b[u", s) + 3 - s);
  EXPECT_EQ(out, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ControlFlowPrograms,
    ::testing::Values(
        ProgramCase{"if_false_skips_to_endif", {"IF 0 : PRINT 'A' : ENDIF : PRINT 'B'"}, "B\r\n"},
        ProgramCase{"if_true_runs_both", {"IF 1 : PRINT 'A' : ENDIF : PRINT 'B'"}, "A\r\nB\r\n"},
        ProgramCase{
            "if_false_else", {"IF 0 : PRINT 'A' : ELSE : PRINT 'B'", "PRINT 'C'"}, "B\r\nC\r\n"},
        ProgramCase{
            "if_true_else_skips_lines",
            {"IF 1 : PRINT 'A' : ELSE : PRINT 'B'", "PRINT 'skipped'", "ENDCASE", "PRINT 'C'"},
            "A\r\nC\r\n"},
        ProgramCase{"text_condition_is_false", {"IF 'YES' : PRINT 'A'", "PRINT 'B'"}, "B\r\n"},
        ProgramCase{"next_line_starts_executing", {"IF 0 : PRINT 'A'", "PRINT 'B'"}, "B\r\n"},
        ProgramCase{
            "false_if_skips_the_words_left_of_it", {"PRINT 'x' IF 0", "PRINT 'y'"}, "y\r\n"},
        ProgramCase{"case_blocks",
                    {"CASE 0", "PRINT 'no'", "  else  ", "PRINT 'yes'", "ENDCASE", "PRINT 'end'"},
                    "yes\r\nend\r\n"},
        ProgramCase{"case_true_skips_else_part",
                    {"CASE 1", "PRINT 'yes'", "ELSE", "PRINT 'no'", "ENDCASE", "PRINT 'end'"},
                    "yes\r\nend\r\n"},
        ProgramCase{"else_with_words_is_not_an_else_line",
                    {"CASE 0", "ELSE PRINT 'X'", "PRINT 'still skipped'", "ENDCASE", "PRINT 'e'"},
                    "e\r\n"},
        ProgramCase{
            "conditions",
            {"PRINT SAME 'Y' 'y'", "PRINT SAME A B", "PRINT NOT 5", "PRINT NOT 0", "PRINT BOTH 0 1",
             "PRINT EITHER 0 1", "PRINT NEITHER 0 0", "PRINT INSIDE 'Hello world' 'x' 'WOR'",
             "PRINT INSIDE 'Hello' 'x' 'y'", "PRINT YES TRUE ON NO FALSE OFF", "PRINT AND OR"},
            "0\r\n-1\r\n 0\r\n-1\r\n0\r\n-1\r\n-1\r\n-1\r\n0\r\n-1-1-1000\r\n&&||\r\n"},
        ProgramCase{"do_while_loop",
                    {"SET I 0 : DO : INCR I : PRINT I : WHILE NOT SAME I ' 3'"},
                    " 1\r\n 2\r\n 3\r\n"},
        ProgramCase{"do_until_loop",
                    {"SET I 0 : DO : INCR I : PRINT I : UNTIL SAME I ' 2'", "PRINT 'after'"},
                    " 1\r\n 2\r\nafter\r\n"},
        ProgramCase{"goto_label", {"GOTO START", "PRINT 'skipped'", "START PRINT 'X'"}, "X\r\n"},
        ProgramCase{"goto_label_in_any_case",
                    {"GOTO L\x94OP", "PRINT 'skipped'", "l\x94op PRINT 'X'"},
                    "X\r\n"},
        ProgramCase{"goto_number", {"GOTO 3", "PRINT 'skipped'", "PRINT 'X'"}, "X\r\n"},
        ProgramCase{
            "computed_goto", {"SET T 4", "GOTO T", "PRINT 'skipped'", "PRINT 'X'"}, "X\r\n"},
        ProgramCase{"goto_runs_rest_of_line",
                    {"GOTO 3 : PRINT 'rest'", "PRINT 'no'", "PRINT 'X'"},
                    "rest\r\nX\r\n"},
        ProgramCase{"gosub_return",
                    {"GOSUB SUB", "PRINT 'back'", "END", "SUB PRINT 'in sub'", "RETURN"},
                    "in sub\r\nback\r\n"},
        ProgramCase{
            "call_computes_a_value", {"SET NAME 'Johnson'", "PRINT CALL 'LEFT NAME 3'"}, "Joh\r\n"},
        ProgramCase{"go_runs_stored_statement",
                    {"SET $$HI$$ \"PRINT 'hi'\"", "GO HI", "GO NOSUCH", "PRINT 'done'"},
                    "hi\r\ndone\r\n"},
        ProgramCase{"label_alone_names_next_line",
                    {"GOTO LOOP1", "PRINT 'no'", "LOOP1", "PRINT 'yes'"},
                    "yes\r\n",
                    true},
        ProgramCase{"label_replacement_is_plain_text",
                    // After PRUN, replacing LOOP1 first also changes LOOP10.
                    {"GOTO LOOP10", "LOOP1 PRINT 'one'", "END", "LOOP10 PRINT 'ten'"},
                    "",
                    true},
        ProgramCase{"procedure_called",
                    {"HELLO PROC : PRINT 'from proc'", "CALL HELLO", "PRINT HELLO"},
                    "from proc\r\nfrom proc\r\n\r\n",
                    true},
        ProgramCase{"end_stops_after_the_line", {"END : PRINT 'rest'", "PRINT 'no'"}, "rest\r\n"},
        // A truth value is one record the host keeps: a variable given one
        // and then stepped, cut or written into leaves every other alone.
        ProgramCase{"truth_values_outlive_what_is_done_with_them",
                    {"SET T YES", "INCR T", "SET F SAME 'a' 'b'", "DECR F", "SET N NOT 1", "INCR N",
                     "SET L LEFT YES 1", "MAP R 2 1 A 1 B", "SET R YES", "SET R.B 'x'",
                     "PRINT T F N L R", "PRINT YES SAME 'a' 'b' NOT 1 SAME 'a' 'a' NO"},
                    " 0-1 1--x\r\n-10 0-10\r\n",
                    true},
        // The value of a SET runs a procedure that removes a variable below
        // the target: the assignment finds the target where it now is.
        ProgramCase{"set_after_its_value_moved_the_table",
                    {"MOVE PROC : CLEAR Z1", "SET Z1 1", "SET A 'a'", "SET B 'b'", "SET A MOVE",
                     "PRINT A '/' B '/' Z1", "SET A 'c'", "PRINT A B"},
                    "/b/\r\ncb\r\n",
                    true},
        ProgramCase{"line_reads_program_lines",
                    {"PRINT LINE 3", "PRINT LINE MENU1", "MENU1 PRINT 'X'"},
                    "MENU1 PRINT 'X'\r\n PRINT 'X'\r\nX\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlFlowTest, JumpErrors) {
  // An unknown label and a RETURN without a GOSUB give 100, while a line number outside the
  // program area, such as -5 or 1001, gives 9. The last case opens DO after DO with no WHILE or
  // UNTIL to close them until the stack is full.
  struct {
    std::vector<std::string> source;
    std::string report;
  } cases[] = {
      {{"GOTO NOWHERE"}, "(100) Invalid Line Number in GOSUB,GOTO,RETURN in line 1"},
      {{"RETURN"}, "(100) Invalid Line Number"},
      {{"GOTO '-5'"}, "(9) Subscript Out Of Range"},
      {{"LINE 1001"}, "(9) Subscript Out Of Range"},
      {{"SET I 0 : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : "
        "DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO : DO"},
       "(104) Vortan stack overflow"},
  };
  for (auto& c : cases) {
    // A new host for each case keeps open loops and error state from reaching the next one.
    test::TestHost t;
    auto e = t.RunProgram(c.source, "C");
    EXPECT_NE(e.output.find(c.report), std::string::npos) << c.source[0] << "\n" << e.output;
  }
}

TEST(ControlFlowTest, GosubNestsThirtyTwoDeep) {
  test::TestHost t;
  auto e = t.RunProgram({"SET D 0", "SUB INCR D : GOSUB SUB"}, "C");
  EXPECT_NE(e.output.find("(9) Subscript Out Of Range"), std::string::npos) << e.output;
  EXPECT_EQ(t.Variable("D"), " 33");
}

TEST(ControlFlowTest, OnErrorCatchesOneError) {
  test::TestHost t;
  // The text given to ONERROR runs as a statement when the error comes up, and here it jumps to
  // FIXIT. That line prints ERROR, the number followed by the message; the number brings its own
  // blank, hence two after the colon. GOTO AGAIN then fails on purpose: if the trap were still
  // armed, it would lead back to FIXIT and the program would never end.
  auto e = t.RunProgram({"ONERROR 'GOTO FIXIT'", "GOTO NOWHERE", "PRINT 'not here'",
                         "FIXIT PRINT 'fixed: ' ERROR", "GOTO AGAIN"},
                        "C");
  EXPECT_NE(e.output.find("fixed:  100 Invalid Line Number in GOSUB,GOTO,RETURN"),
            std::string::npos)
      << e.output;
  EXPECT_EQ(e.output.find("not here"), std::string::npos);
  // The second error is not trapped: the question is asked.
  EXPECT_NE(e.output.find("(R)etry, (C)ancel, (S)kip --> "), std::string::npos);
}

TEST(ControlFlowTest, OnErrorOffDisarms) {
  test::TestHost t;
  // The handler only prints, so the word trapped in the output would show that it ran. The flag
  // alone would not settle it, because a trap that has fired once does not catch the next error
  // either.
  auto e = t.RunProgram({"ONERROR \"PRINT 'trapped'\"", "ONERROR OFF", "GOTO NOWHERE"}, "C");
  EXPECT_EQ(e.output.find("trapped"), std::string::npos);
  EXPECT_FALSE(t.host().run.error_trap_armed);
}

}  // namespace
}  // namespace vortan
