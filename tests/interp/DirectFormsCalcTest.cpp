// CALC runs straight from its cached words as the push and the handler
// would: the same result, errors, expression text (shown through CRC) and
// words left in the argument slots.
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "db/DbTestSupport.h"
#include "interp/DirectFormsCheck.h"

namespace vortan {
namespace {

// A program with what it runs on: keys the caller types and files in the
// drive (a table, another program).
struct CalcCase {
  const char* name;
  std::vector<std::string> lines;
  std::string keys = {};
  std::vector<std::pair<std::string, std::string>> files = {};
};

void PrintTo(const CalcCase& c, std::ostream* os) {
  *os << c.name;
}

std::string RunCalcCase(const CalcCase& c, bool direct, bool precompile) {
  return test::RunWithDirectForms(test::DirectFormRun{c.lines, c.keys, c.files}, direct,
                                  precompile);
}

void ExpectSameWithDirectForms(const CalcCase& c) {
  for (bool precompile : {false, true}) {
    std::string generic = RunCalcCase(c, false, precompile);
    EXPECT_EQ(RunCalcCase(c, true, precompile), generic)
        << c.name << (precompile ? " under PRUN" : " under RUN");
  }
}

// The two bytes of the checksum of the last expression's text.
const char* const kCrc = "PRINT '{' ASC CRC ASC RIGHT CRC 1 '}'";

const std::string kHuge = "1" + std::string(320, '0');  // past the largest double

std::string Table() {
  return test::MakeTable({{"NUM", 'C', 4, 0}, {"NAME", 'C', 6, 0}}, {"  41SMITH ", "   7JONES "});
}

class DirectFormsCalcTest : public ::testing::TestWithParam<CalcCase> {};

TEST_P(DirectFormsCalcTest, RunsAsThePushAndTheHandlerDo) {
  ExpectSameWithDirectForms(GetParam());
}

// Arms the error trap for the next error.
const char* const kTrap = "ONERROR 'PRINT ERROR'";

const CalcCase kCases[] = {
    {"precedence",
     {"SET T 0",
      "SET J 0",
      "DO : INCR J : SET T CALC T + J * 2 - 1 : WHILE CALC J < 10",
      "PRINT T J",
      kCrc,
      "PRINT CALC 2 + 3 * 4 - 6 / 4",
      kCrc,
      "PRINT CALC 1 < 2 < 3",
      "PRINT CALC 3 > 2 > 1",
      "PRINT CALC 3 = 3",
      "PRINT CALC 1 - 2 * 3 < 4 / 8 = 0",
      kCrc,
      "PRINT CALC 7",
      "PRINT CALC ( 7 )",
      "PRINT CALC 2 * ( 3 + 1 )",
      kCrc,
      kTrap,
      "PRINT CALC - * 2",
      kCrc,
      kTrap,
      "PRINT CALC ( + 1",
      kCrc}},
    // A quoted decimal is a name word holding its text.
    {"number_text",
     {"PRINT CALC 10 / 4", "PRINT CALC 1 / 3", "PRINT CALC 2 - 5", "PRINT CALC 0 - 0",
      "PRINT CALC 99999 * 99999 * 99999 * 99999", "PRINT CALC '2.5' * 2 - '.5'", kCrc}},
    // Fifteen parts are kept as parts; seventeen take the text road.
    {"longest_kept",
     {"SET A 1", "PRINT CALC A + 2 + 3 + 4 + 5 + 6 + 7 + A", kCrc,
      "PRINT CALC A + 2 + 3 + 4 + 5 + 6 + 7 + 8 + A", kCrc}},
    {"division_by_zero", {"SET Z 0", "PRINT CALC 1 + 6 / Z", "PRINT 'after'"}},
    {"division_by_zero_trapped",
     {kTrap, "SET Z 0", "SET X 5 : SET X CALC X / Z", kCrc, kTrap, "PRINT X CALC 0 / 0", kCrc,
      "PRINT X"}},
    {"infinite_numbers",
     {kTrap, "SET H '" + kHuge + "'", "PRINT CALC H < 1", kCrc, kTrap, "PRINT CALC 2 * " + kHuge,
      kTrap, "PRINT CALC 1 < " + kHuge, kCrc, "SET B '1" + std::string(200, '0') + "'", kTrap,
      "PRINT CALC B * B", kCrc, kTrap, "PRINT CALC B * B / B", kTrap, "PRINT CALC 0 - B * B"}},
    {"signs",
     {"SET M '-3'", "SET P '+4'", "SET S ' 12'", "SET D '-.5'", "PRINT CALC M * 2",
      "PRINT CALC P - M", "PRINT CALC S / M", kCrc, "PRINT CALC D * D", "PRINT CALC 2 * - 3",
      "PRINT CALC - 3 + 1", kCrc}},
    {"names_holding_operators",
     {"SET O '*'", "PRINT CALC 4 O 2", "SET P '+'", kTrap, "PRINT CALC 1 + P", kCrc, kTrap,
      "PRINT CALC P + 1", kCrc}},
    {"names_holding_texts",
     {"SET X 'abc'", "PRINT CALC X + 1", kCrc, kTrap, "PRINT CALC 1 + X", kCrc, "SET E '1 2'",
      "PRINT CALC E + 1", kCrc, "SET G '(1+2'", kTrap, "PRINT CALC 2 * G", "SET N '-.'", kTrap,
      "PRINT CALC N + 1", "SET R '7\\2'", "PRINT CALC R + 1", kCrc}},
    {"missing_and_empty",
     {"PRINT CALC NOPE + 1", kCrc, "SET E ''", "PRINT CALC 2 * E - E", kCrc, "SET T CALC T + 1",
      "PRINT T"}},
    // Results of statements to the right lie below CALC's words: they join
    // its expression or are left on the list.
    {"parts_below",
     {"SET A 5", "PRINT CALC 1 + A LEFT '34' 1", kCrc, "PRINT CALC 2 * 3 LEFT 'xy' 1",
      "PRINT CALC A + 1 CALC 2 * 3", kCrc, "PRINT CALC 1 + CALC 2 * 3"}},
    // An "&" below the last word joins it with what lies under the "&".
    {"join_below", {"SET A 5", "PRINT CALC 1 + A LEFT '&' 1 LEFT '7' 1", kCrc}},
    {"pending_operands",
     {"SET I 0", "INCR I", "INCR I", "DECR K", "PRINT CALC I * K - I", kCrc, "SET F '2.5'",
      "INCR F", "PRINT CALC F * 2", kCrc, "SET C CALC I * 3", "INCR C", "PRINT CALC C + C"}},
    // The word each name leaves in its argument slot is read by a later SET
    // whose target slot holds a result (M is emptied).
    {"word_left_in_slot", {"SET M 5", "SET K 1", "SET X CALC K + M : SET LEN 12", "PRINT K M X"}},
    // A body fetched as a part runs, and the CALC in it gathers while the
    // outer one does.
    {"procedure_body_part",
     {"B PROC : CALC 2 * 3", "PRINT CALC 1 + B", kCrc, "PRINT CALC B + 1", kCrc,
      "PRINT CALC 4 - 1"}},
    {"caller_text",
     {"INPUT N", "PRINT CALC N + 1", kCrc, "SET C CALC N + 1", "PRINT '@CHR(' & C & ')'",
      "SET C CALC 1 + 40", "PRINT '@CHR(' & C & ')'"},
     "41\r"},
    // Caller text as a part, before and after its variable is stepped.
    {"caller_text_results",
     {"INPUT N", "SET C CALC N * 1", "PRINT C", kCrc, "INCR N", "DECR N", "SET C CALC N * 1",
      "PRINT C", kCrc, "SET C CALC N + 0", "PRINT C"},
     "-41\r"},
    // Removing a variable moves the ones after it to other slots; a line run
    // again finds its names where they are now.
    {"variables_moved",
     {"SET A 0 : INCR A", "SET B 1 : INCR B", "SET C 2 : INCR C", "SET N 0",
      "LOOP PRINT CALC B + 0", "SET X CALC C * 1", "PRINT X", "CLEAR A", "INCR N",
      "IF CALC N < 2 : GOTO LOOP"}},
    // Field names answer for names while the table is open.
    {"open_table",
     {"SET NUM 1", "USE 'PEOPLE'", "PRINT CALC NUM + 1", kCrc, "NEXT", "PRINT CALC 2 * NUM",
      "CLOSE", "PRINT CALC NUM + 1"},
     "",
     {{"PEOPLE.DBF", Table()}}},
    // SET takes the result straight from CALC's words, where it can.
    {"set_takes_the_result",
     {"SET A 5",
      "SET X CALC A * 2 + 1",
      "PRINT X",
      kCrc,
      "SET X CALC X",
      "PRINT X",
      "SET X CALC 1 + A LEFT '34' 1",
      "PRINT X",
      kCrc,
      "SET X CALC 1 + A LEFT '&' 1 LEFT '7' 1",
      "PRINT X",
      "SET O '-'",
      "SET X CALC 9 O A",
      "PRINT X",
      kCrc,
      "SET W 'ab'",
      kTrap,
      "SET X CALC 1 + W",
      "PRINT X",
      kCrc,
      "B PROC : CALC 2 * 3",
      "SET X CALC 1 + B",
      "PRINT X",
      kCrc,
      "C PROC : SET Y CALC A * 3",
      "SET X CALC 1 + C",
      "PRINT X Y",
      kCrc,
      "SET H '" + kHuge + "'",
      kTrap,
      "SET X CALC H < 1",
      "PRINT X",
      kTrap,
      "SET X CALC A / 0",
      "PRINT X",
      kCrc,
      "SET X CALC '2.5' * 3",
      "PRINT X",
      "SET A CALC A + 17 : SET A CALC A + 17",
      "PRINT A"}},
    {"set_takes_the_result_from_a_table",
     {"SET NUM 1", "USE 'PEOPLE'", "SET X CALC NUM + 1", "PRINT X", kCrc, "SET NUM CALC 2 * 3",
      "PRINT NUM", "CLOSE", "PRINT NUM", "SET X CALC NUM + 1", "PRINT X"},
     "",
     {{"PEOPLE.DBF", Table()}}},
    {"traced", {"SET J 2", "TRON", "PRINT CALC J * 3", "TROFF", "PRINT CALC J * 4", kCrc}},
    // Another program's lines with the same words run on its variables.
    {"runs_another_program",
     {"SET J 3", "PRINT CALC J * 2", "RUN 'OTHER'"},
     "",
     {{"OTHER.PRO", "SET J 10\r\nPRINT CALC J * 2\r\nPRINT '{' ASC CRC ASC RIGHT CRC 1 '}'\r\n"}}},
};

INSTANTIATE_TEST_SUITE_P(Calc, DirectFormsCalcTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CalcCase>& info) {
                           return std::string(info.param.name);
                         });

// Programs of CALCs over parts of every kind, as literal words and as
// variables (numbers computed by INCR and CALC among them), with an error
// trap: the same with direct forms as without.
TEST(DirectFormsCalcRandomTest, AnyPartsRunAsThePushAndTheHandlerDo) {
  std::mt19937 random(2412);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const char* numbers[] = {"0", "1", "7", "12", "99", "2.5", "100000"};
  const char* operators[] = {"+", "-", "*", "/", "<", ">", "="};
  // What the variables V0 to V7 are set to, besides computed numbers.
  const char* texts[] = {"'-3'", "' 12'", "'.5'", "''",  "'*'",  "'+'",
                         "'x'",  "'1 2'", "'(1'", "'9'", "'-.'", "'0'"};
  for (int round = 0; round < 40; ++round) {
    CalcCase c{"random", {}, "", {}};
    for (int v = 0; v < 8; ++v) {
      std::string name = "V" + std::to_string(v);
      switch (pick(4)) {
        case 0:
          c.lines.push_back("SET " + name + " " + texts[pick(int(std::size(texts)))]);
          break;
        case 1:
          c.lines.push_back("SET " + name + " " + std::to_string(pick(200) - 100) + " : INCR " +
                            name);
          break;
        case 2:
          c.lines.push_back("SET " + name + " CALC " + numbers[pick(7)] + " / 4");
          break;
        default:
          break;  // no variable
      }
    }
    for (int line = 0; line < 12; ++line) {
      // Mostly the common shape; now and then a part out of place.
      int count = 1 + 2 * pick(5);
      if (pick(8) == 0) ++count;
      std::string calc = "CALC";
      for (int k = 0; k < count; ++k) {
        bool odd = k % 2;
        if (pick(12) == 0) odd = !odd;
        if (odd) {
          calc += std::string(" ") + operators[pick(7)];
        } else if (pick(2)) {
          calc += std::string(" ") + numbers[pick(7)];
        } else {
          calc += " V" + std::to_string(pick(8));
        }
      }
      c.lines.push_back(kTrap);
      switch (pick(4)) {
        case 0:
          c.lines.push_back("SET V" + std::to_string(pick(8)) + " " + calc);
          break;
        case 1:
          c.lines.push_back("PRINT " + calc + " 'x'");
          break;
        default:
          c.lines.push_back("PRINT " + calc);
          break;
      }
      if (pick(3) == 0) c.lines.push_back(kCrc);
    }
    c.lines.push_back("PRINT V0 V1 V2 V3 V4 V5 V6 V7");
    std::string program;
    for (const std::string& l : c.lines) program += l + "\n";
    SCOPED_TRACE(program);
    ExpectSameWithDirectForms(c);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vortan
