// LEN, LEFT, RIGHT, MID, SUBSTR, INSTR and SAME run straight from their
// cached words as the pushes and the handler would, LEFT of a join
// included.
#include <string>

#include "interp/DirectFormsCaseRun.h"

namespace vortan {
namespace {

using test::ShownCase;

class DirectFormsStringsTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(DirectFormsStringsTest, RunsAsThePushesAndTheHandlerDo) {
  test::ExpectSameShownWithDirectForms(GetParam());
}

// "TO" and words enough to leave `room` free places on the argument list:
// a statement to the left of it pushes its words onto a nearly full list.
std::string Filling(int room) {
  std::string s = "TO";
  for (int k = 0; k < 1024 - room; ++k) s += " 1";
  return s;
}

const char* const kAlphabet = "SET S 'abcdefghijklmnopqrstuvwxyz'";

const ShownCase kStringCases[] = {
    {"parts",
     {"SET S 'abcdef'", "SET T LEFT S 3", "SET U LEFT S 0", "SET V LEFT S 99", "SET W RIGHT S 2",
      "SET X RIGHT S 99", "SET Y MID S 2 3", "SET Z SUBSTR S 2 0", "SET Q MID S 9 2",
      "PRINT T '|' U '|' V '|' W '|' X '|' Y '|' Z '|' Q '|'"},
     "",
     "abc||abcdef|ef|abcdef|bcd|bcdef||"},
    {"lengths_and_searches",
     {"SET S 'abcdef'", "PRINT LEN S LEN 'xyz' LEN NOPE", "PRINT INSTR S 'cd' INSTR S 'zz'",
      "PRINT INSTR S NOPE INSTR NOPE 'a' INSTR NOPE NOPE"},
     "",
     " 6 3 0"},
    {"same",
     {"SET A 'text'", "SET B LEFT 'texts' 4", "SET I 4", "INCR I", "SET J 5",
      "PRINT SAME A B SAME A 'text' SAME A NOPE SAME NOPE NOPE", "PRINT SAME I J SAME I 5",
      "PRINT EQUALS A LEFT B 4 SAME 'tex' LEFT A 3 SAME A LEFT A 2"}},
    // Numbers computed and not yet made text: their text has the sign's
    // place, and as counts they are read as numbers.
    {"pending_numbers",
     {"SET I 41", "INCR I", "SET K 2", "INCR K", kAlphabet,
      "PRINT '[' LEFT I 2 '|' RIGHT I 1 '|' MID I 2 1 '|' LEN I '|' INSTR I '2' ']'",
      "PRINT LEFT S K RIGHT S K MID S K K", "PRINT LEFT I & 'x' 5 LEFT S & I K",
      "PRINT SAME I ' 42' SAME K 3"},
     "",
     "[ 4|2|4| 3| 3]"},
    {"counts_rounded",
     {kAlphabet, "PRINT LEFT S '2.5' '|' LEFT S '3.5' '|' MID S '1.5' '2.5' '|' RIGHT S '0.5'"},
     "",
     "ab|abcd|bc|"},
    {"empty_texts",
     {"SET E LEFT 'a' 0",
      "PRINT '[' LEFT E 3 RIGHT NOPE 3 MID E 1 2 ']' LEN E INSTR E 'a' INSTR 'a' E SAME E NOPE",
      "PRINT '[' LEFT NOPE & E 3 LEFT E & 'ab' 1 ']'"},
     "",
     "[] 0 0 1-1"},
    {"cp437_bytes",
     {"SET C '\x80\x81\x82\xe1\xfe\xff\xb0'",
      "PRINT LEFT C 3 '|' RIGHT C 2 '|' MID C 4 2 '|' LEN C",
      "PRINT INSTR C '\xe1' SAME C '\x80\x81\x82\xe1\xfe\xff\xb0' LEFT C & '\x9a' 8"},
     "",
     "\x80\x81\x82|"},
    {"joined",
     {kAlphabet, "SET E ''", "SET X LEFT S & 'x' 3", "SET Y LEFT 'ab' & S 5",
      "SET Z LEFT E & 'xy' 9", "SET W LEFT S & S 0", "SET V LEFT S & 'x' 99",
      "PRINT X '|' Y '|' Z '|' W '|' V"},
     "",
     "abc|ababc|xy||abcdefghijklmnopqrstuvwxyzx"},
    // The loop that builds a text by joining and cutting.
    {"joined_in_a_loop",
     {"SET I 0", "SET S ''", "LOOP INCR I", "SET S LEFT S & I 10", "IF CALC I < 30 : GOTO LOOP",
      "PRINT '[' S ']'"},
     "",
     "[ 1 2 3 4 5]"},
    // An "&" on the list below the words: the last word's fetch joins it
    // with what lies below.
    {"join_below",
     {kAlphabet, "PRINT LEFT S 2 LEFT '&x' 1 7", "PRINT RIGHT S 2 LEFT '&x' 1 3",
      "PRINT MID S 2 2 LEFT '&x' 1 1", "PRINT LEN S LEFT '&x' 1 7",
      "PRINT INSTR S 'b' LEFT '&x' 1 'c'", "PRINT SAME S 'b' LEFT '&x' 1 'c'",
      "PRINT LEFT S & 'x' 2 LEFT '&x' 1 7", "PRINT SAME S LEFT '&x' 1 7"},
     "",
     "abcdefghijklmnopqrstuvwxyz"},
    // A word whose value is "&" makes the fetch of the word above it join.
    {"word_is_a_join",
     {kAlphabet, "PRINT '[' INSTR S & LEFT 'zz' 1 ']'", "PRINT '[' SAME S & LEFT 'zz' 1 ']'",
      "PRINT '[' LEFT S & LEFT '7' 1 ']'", "PRINT '[' MID S 2 & LEFT '7' 1 ']'",
      "PRINT '[' LEFT S & 'x' & LEFT '7' 1 ']'", "PRINT '[' MID S & 2 LEFT '7' 1 ']'"},
     "",
     "[ghijklmnopqrstuvwxyz2"},
    // The words left in their argument slots are read by a later SET whose
    // target slot holds a result.
    {"words_left_in_slots",
     {"SET A 'abcdef'",
      "SET B 2",
      "SET C 3",
      "SET D 'cd'",
      "PRINT MID A B C",
      "SET 7 8 LEN 12",
      "SET 7 LEN 12",
      "SET LEN 12",
      "PRINT A '|' B '|' C",
      "SET A 'abcdef'",
      "PRINT INSTR A D",
      "SET 7 LEN 12",
      "SET LEN 12",
      "PRINT A '|' D",
      "SET A 'abcdef'",
      "SET E 'x'",
      "PRINT LEFT A & E B",
      "SET 7 8 9 LEN 12",
      "SET 7 8 LEN 12",
      "SET LEN 12",
      "PRINT A '|' E '|' B",
      "PRINT LEN D",
      "SET LEN 12",
      "PRINT '[' D ']'",
      "SET A 'abc'",
      "SET B 'b'",
      "PRINT SAME B LEFT A 1",
      "SET 7 LEN 12",
      "PRINT '[' A B ']'"},
     "",
     "8| 2|"},
    {"procedure_bodies",
     {"P PROC : PRINT 'ran'", "PRINT LEN P", "PRINT LEFT P 3", "PRINT INSTR P 'x'",
      "PRINT SAME P 'x'", "PRINT LEFT P & 'x' 3", "PRINT LEFT 'x' & P 3", "PRINT SAME 'x' TO P",
      "PRINT SAME P TO 'x'"},
     "",
     "ran"},
    // A part of a text that holds a procedure body after its first byte
    // begins with the keyword mark: fetched, it runs as the body.
    {"mark_inside_a_text",
     {"P PROC : PRINT 'ran'", "SET Q 'x' & P", "SET R MID Q 2 99", "PRINT '[' R ']'",
      "SET R RIGHT Q 99", "SET R SUBSTR Q 2 0", "SET T LEFT Q 1", "PRINT '[' R T ']'",
      "PRINT MID Q 2 99", "SET U LEFT 'y' & Q 1", "PRINT U"},
     "",
     "ran\r\n[]"},
    // The word's value is taken before the fetch below it runs a procedure
    // body that changes it.
    {"body_changes_the_word",
     {"P PROC : CLEAR X", "SET X 'old'", "SET Y ''", "PRINT SAME X TO P", "PRINT '[' X ']'"}},
    {"caller_text",
     {"INPUT N", "PRINT LEFT N 8 '|' MID N 2 7 '|' LEN N '|' INSTR N 'b'", "SET X LEFT N & 'x' 20",
      "SET Y LEFT 'y' & N 20", "PRINT X '|' Y '|' SAME N N", "PRINT SAME N TO N"},
     "@chr(65)^b\r",
     "@chr(65)|chr(65)|"},
    {"table_fields",
     {"SET NAME 'var'", "USE 'PEOPLE'", "GET 1",
      "PRINT LEFT NAME 2 '|' LEN CITY '|' INSTR NAME 'N' '|' SAME NAME 'ANN'",
      "PRINT LEFT NAME & CITY 9", "USE ''", "PRINT LEFT NAME 2"},
     "",
     "AN|"},
    {"record_fields",
     {"MAP R 10 5 F 5 G", "SET R.F 'abc'", "PRINT LEFT R.F 2 LEN R.G SAME R.F 'abc'"}},
    {"traced", {kAlphabet, "TRON", "PRINT LEFT S 2 LEN S", "TROFF", "PRINT MID S 3 2"}, "", "cd"},
    {"program_loads_another",
     {kAlphabet, "PRINT LEFT S 2", "PRUN 'U'"},
     "",
     "ZY",
     {{"U.PRO", test::ProgramText({"SET S 'ZYX'", "PRINT LEFT S 2"})}}},
};

INSTANTIATE_TEST_SUITE_P(Strings, DirectFormsStringsTest, ::testing::ValuesIn(kStringCases),
                         test::ShownCaseName);

// Each statement alone in a program (an error ends it, or its one trap),
// with the trap and without: at the argument list's bound (the statement
// just fits, or its pushes would go past it) and with counts out of range.
TEST(DirectFormsStringsBoundsTest, EachStatementAtTheBoundsAndWithBadCounts) {
  const std::string statements[] = {
      "PRINT LEN S " + Filling(1),
      "PRINT LEN S " + Filling(0),
      "PRINT LEFT S 2 " + Filling(2),
      "PRINT LEFT S 2 " + Filling(1),
      "PRINT RIGHT S 2 " + Filling(2),
      "PRINT RIGHT S 2 " + Filling(1),
      "PRINT MID S 2 2 " + Filling(3),
      "PRINT MID S 2 2 " + Filling(2),
      "PRINT INSTR S 'b' " + Filling(2),
      "PRINT INSTR S 'b' " + Filling(1),
      "PRINT SAME S 'a' " + Filling(2),
      "PRINT SAME S 'a' " + Filling(1),
      "PRINT SAME S " + Filling(1),
      "PRINT SAME S " + Filling(0),
      "PRINT LEFT S & 'x' 2 " + Filling(4),
      "PRINT LEFT S & 'x' 2 " + Filling(3),
      "PRINT LEFT S N",
      "PRINT RIGHT S N",
      "PRINT MID S N 1",
      "PRINT MID S 1 N",
      "PRINT MID S 0 1",
      "PRINT LEFT S & 'x' N",
      "PRINT LEFT S H",
      "PRINT RIGHT S H",
      "PRINT MID S H 1",
      "PRINT MID S 1 H",
      "PRINT MID S 0 H",
      "PRINT LEFT S & 'x' H",
  };
  for (const std::string& statement : statements) {
    std::string name = statement.substr(0, 30);
    for (bool trapped : {false, true}) {
      SCOPED_TRACE(name + (trapped ? " trapped" : ""));
      ShownCase c{name.c_str(),
                  {kAlphabet, "SET N '-1'", "SET H '40000'", statement, "PRINT 'end'"}};
      if (trapped) c.lines.insert(c.lines.begin(), "ONERROR PRINT 'trapped ' ERROR");
      test::ExpectSameShownWithDirectForms(c);
    }
  }
}

}  // namespace
}  // namespace vortan
