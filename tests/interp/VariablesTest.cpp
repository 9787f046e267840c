// Variables, record maps, GLOBAL, COMMON and ASK.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "interp/Variables.h"

using namespace std::string_literals;

#include "host/Host.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"

namespace vortan {
namespace {

// Checks how variables are set, read, cleared and stored, by typing statements at a test host and
// by calling the variable functions directly. Statement tests compare printed output or error
// codes; direct calls look into the host's variable table, whose slots are numbered from 1. Record
// fields depend on both a descriptor and a record variable, and several tests remove one of the
// two to tell the error codes apart. The COMMON tests compare the bytes of COMMON.VAR on the test
// drive, and the ASK tests feed keys to the console to get past its pauses.
struct ScriptCase {
  std::vector<std::string> statements;
  std::string last_output;  // what the last statement shows
};

// CLEAR TEMP ANY removes names that start with TEMP, so ATEMP survives. In MAP the length stands
// before the name: R is 30 bytes, NAME its first 10 and CITY the next 20. 'AL' is padded to 10,
// and a 10-byte field in a 5-byte record keeps only 5. 16777216 is 2 to the 24th, where single
// precision can no longer hold the next whole number.
TEST(VariablesTest, ScriptsSeeTheValuesTheySet) {
  ScriptCase cases[] = {
      {{"SET a 5", "PRINT A"}, "5\r\n"},
      {{"LET X BE 'v'", "PRINT x"}, "v\r\n"},
      {{"SET X TO 'v'", "PRINT X"}, "v\r\n"},
      {{"SET X -5", "PRINT X"}, "-\r\n"},  // the minus is a word of its own
      {{"SET X '-5'", "PRINT X"}, "-5\r\n"},
      {{"INCR CNT", "PRINT CNT"}, " 1\r\n"},
      {{"INCR CNT", "DECR CNT", "PRINT CNT"}, " 0\r\n"},
      {{"SET N '2.5'", "INCR N", "PRINT N"}, " 3.5\r\n"},
      {{"SET N '16777216'", "INCR N", "PRINT N"}, " 1.677722E+7\r\n"},  // single precision
      {{"SET N 'abc'", "DECR N", "PRINT N"}, "-1\r\n"},
      {{"GLOBAL 1 'BOB'", "PRINT GLOBAL 1"}, "BOB\r\n"},
      {{"GLOBAL 0 'zero'", "PRINT GLOBAL 0"}, "zero\r\n"},
      {{"MAP R 30 10 NAME 20 CITY", "SET R.NAME 'AL'", "PRINT '[' R.NAME ']'"}, "[AL        ]\r\n"},
      {{"MAP R 30 10 NAME 20 CITY", "SET R.NAME 'AL'", "PRINT '[' R.CITY ']'"}, "[]\r\n"},
      {{"MAP R 30 10 NAME 20 CITY", "SET R.NAME 'ABCDEFGHIJKLMNOP'", "PRINT R.NAME"},
       "ABCDEFGHIJ\r\n"},
      {{"MAP R 5 10 NAME", "SET R.NAME 'ABCDEFGH'", "PRINT R.NAME"}, "ABCDE\r\n"},  // past the end
      {{"SET TEMP1 1", "SET TEMPX 1", "SET TEMP 1", "SET ATEMP 'a'", "CLEAR TEMP ANY",
        "PRINT TEMP1 TEMPX TEMP ATEMP"},
       "a\r\n"},
      {{"SET A 1", "SET B 2", "CLEAR A", "PRINT A B"}, "2\r\n"},
      {{"SET A 1", "SET B 2", "CLEAR", "PRINT A B"}, "\r\n"},
  };
  for (const ScriptCase& c : cases) {
    test::TestHost t;
    std::string out;
    for (const std::string& s : c.statements) {
      int code = t.RunError(s);
      EXPECT_EQ(code, 0) << s;
    }
    // The last statement has now run twice, once for its error code and once for its output. That
    // is harmless only while it is a PRINT; a last statement that changes a variable, such as
    // INCR, would take effect twice.
    out = t.Run(c.statements.back());
    // With position 0, rfind can match only at the very start, so this is a "begins with PRINT"
    // test.
    if (c.statements.back().rfind("PRINT", 0) == 0) {
      EXPECT_EQ(out, c.last_output) << c.statements.back();
    }
  }
}

// GLOBAL 65 and '-1' fall outside the slots and give 9, while 40000 does not even fit an integer
// and gives 6. Setting a variable named A$R supplies the descriptor for field A of R, which gets
// the assignment past 103 and on to 13 because R itself does not exist.
TEST(VariablesTest, ErrorsOfNamesAndBounds) {
  struct {
    std::vector<std::string> setup;
    std::string statement;
    int code;
  } cases[] = {
      {{}, "SET X.Y 1", 103},
      {{}, "PRINT X.Y", 103},
      {{}, "PRINT '3.5' 3.5", 103},  // an unquoted decimal is a field reference
      {{"MAP R 10 5 A"}, "PRINT Q.A", 103},
      {{"SET A$R 'xxxx'"}, "SET R.A 'v'", 13},  // no record: the assignment's error
      {{}, "GLOBAL 65 'X'", 9},
      {{}, "GLOBAL '-1'", 9},
      {{}, "GLOBAL 40000", 6},
  };
  for (auto& c : cases) {
    test::TestHost t;
    for (auto& s : c.setup) t.Run(s);
    EXPECT_EQ(t.RunError(c.statement), c.code) << c.statement;
  }
}

TEST(VariablesTest, AssigningAFieldOfAMissingRecordIsTypeMismatch) {
  test::TestHost t;
  t.Run("SET A$R 'xxxx'");
  int code = 0;
  try {
    // Called directly, so the 13 must come from the assignment itself and not from the statement
    // around it.
    AssignVariable(t.host(), "R.A", "v");
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 13);
}

// A field whose record variable is gone: using its value is the lookup's
// error 103, assigning to it is 13, typed or in a compiled program line.
TEST(VariablesTest, FieldOfAClearedRecord) {
  struct {
    std::string statement;
    int code;
  } cases[] = {
      {"SET R.A 'z'", 13},    {"LET R.A 'z'", 13},
      {"SET R.A TO 'z'", 13}, {"OPEN 'O' R.A 'X.TXT'", 13},  // OPEN assigns before it fetches
      {"PRINT R.A", 103},     {"PRINT 'a' & R.A", 103},
      {"SET X R.A", 103},     {"INCR R.A", 103},
      {"PRINT '<R.A>'", 103}, {"SET R.B 'z'", 103},  // no descriptor either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    test::TestHost typed;
    // MAP makes the record variable and the descriptor of its field; CLEAR R then removes only the
    // record. That is why R.A can still reach 13, while R.B, which was never mapped, stops at 103.
    typed.Run("MAP R 4 4 A");
    typed.Run("CLEAR R");
    EXPECT_EQ(typed.RunError(c.statement), c.code);
    // For SET X R.A this shows that the failed lookup left X unassigned.
    EXPECT_EQ(typed.Variable("X"), "");

    test::TestHost compiled;
    // With detailed errors off, the program's output carries the code in brackets, such as "(13)",
    // which is what the search below looks for.
    compiled.host().session_state.detailed_errors = false;
    auto e = compiled.RunProgram({"MAP R 4 4 A", "CLEAR R", c.statement}, "", true);
    EXPECT_NE(e.output.find("(" + std::to_string(c.code) + ")"), std::string::npos) << e.output;
  }
}

TEST(VariablesTest, ClearLeavesSlotOneEmptySoTheNextGoesToTwo) {
  test::TestHost t;
  t.Run("SET A 1");
  t.Run("CLEAR");
  // The count is the highest slot in use, not the number of named variables: it stays at 1
  // although no name is left.
  EXPECT_EQ(t.host().variables.count, 1);
  t.Run("SET B 2");
  EXPECT_EQ(t.host().variables.names[2], "B");
}

TEST(VariablesTest, TableHolds2048ThenError9) {
  test::TestHost t;
  Host& h = t.host();
  // The bound is inclusive because slots run from 1 to kMax, so this fills every one and the next
  // new name has nowhere to go.
  for (int i = 1; i <= VariableTable::kMax; ++i) AssignVariable(h, "V" + std::to_string(i), "x");
  EXPECT_EQ(h.variables.count, 2048);
  int code = 0;
  try {
    AssignVariable(h, "ONE_MORE", "x");
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
  AssignVariable(h, "V7", "changed");  // an existing name still works
  EXPECT_EQ(LookupVariable(h, "v7"), "changed");
}

TEST(VariablesTest, DeletingShiftsSlotsAndKeepsLookupsRight) {
  test::TestHost t;
  Host& h = t.host();
  // Each value equals its name, so a lookup that still pointed at the old slot after the shift
  // would return the wrong letter. Removing B moves C to slot 2 and D to 3, which leaves 4 for E.
  for (const char* n : {"A", "B", "C", "D"}) AssignVariable(h, n, n);
  DeleteVariable(h, "B");
  EXPECT_EQ(h.variables.count, 3);
  EXPECT_EQ(h.variables.names[2], "C");
  EXPECT_EQ(LookupVariable(h, "C"), "C");
  EXPECT_EQ(LookupVariable(h, "B"), "");
  AssignVariable(h, "E", "e");
  EXPECT_EQ(h.variables.names[4], "E");
}

// A name is cut at its first NUL, stripped of blanks around it and upper-cased, on assignment and
// on lookup alike, so " Name \0junk" finds NAME.
TEST(VariablesTest, NamesAreNormalised) {
  test::TestHost t;
  Host& h = t.host();
  AssignVariable(h, "  name\0"s, "v");
  EXPECT_EQ(h.variables.names[1], "NAME");
  EXPECT_EQ(LookupVariable(h, " Name \0junk"s), "v");
  AssignVariable(h, "\x84x", "umlaut");  // ä upper-cases to Ä
  EXPECT_EQ(LookupVariable(h, "\x8EX"), "umlaut");
  // A name that is blank after trimming is dropped without an error; the count stays at the two
  // variables made above.
  AssignVariable(h, "   ", "ignored");
  EXPECT_EQ(h.variables.count, 2);
}

TEST(VariablesTest, TableFieldsTakePrecedenceWhileATableIsOpen) {
  test::TestHost t;
  Host& h = t.host();
  // Static, so that the two lambdas can use it without capturing anything.
  static std::string field_value;
  h.field_lookup = [](Host&, const std::string& name, std::string& value) {
    if (name != "NAME") return false;
    value = field_value;
    return true;
  };
  h.field_assign = [](Host&, const std::string& name, const std::string& value) {
    if (name != "NAME") return false;
    field_value = value;
    return true;
  };
  t.Run("SET NAME 'X'");
  EXPECT_EQ(field_value, "X");
  // Find returns 0 for a name that is not in the table, which works because slots start at 1. The
  // value went to the field alone.
  EXPECT_EQ(h.variables.Find("NAME"), 0);
  EXPECT_EQ(t.Run("PRINT NAME"), "X\r\n");
  // Without the hooks NAME is an ordinary variable again, and it prints empty because nothing was
  // ever stored under it there.
  h.field_lookup = nullptr;
  h.field_assign = nullptr;
  EXPECT_EQ(t.Run("PRINT NAME"), "\r\n");
}

using test::CommonRecord;

TEST(CommonTest, NewNameCreatesTheFileWithOneRecord) {
  test::TestHost t;
  t.Run("COMMON 'CITY=' 'DENVER'");
  EXPECT_EQ(t.dir().Read("COMMON.VAR"), CommonRecord("CITY=", "DENVER"));
}

// Names match without regard to case, and the record takes the new spelling along with the new
// value while keeping its place before ZIP=.
TEST(CommonTest, SameNameReplacesItsRecordInPlace) {
  test::TestHost t;
  t.Run("COMMON 'CITY=' 'DENVER'");
  t.Run("COMMON 'ZIP=' '80202'");
  t.Run("COMMON 'city=' 'BOULDER'");
  EXPECT_EQ(t.dir().Read("COMMON.VAR"),
            CommonRecord("city=", "BOULDER") + CommonRecord("ZIP=", "80202"));
}

TEST(CommonTest, ShorterNameNoLongerOverwritesALongerOne) {
  test::TestHost t;
  t.Run("COMMON 'ABC=' 'first'");
  t.Run("COMMON 'AB' 'second'");
  EXPECT_EQ(t.dir().Read("COMMON.VAR"),
            CommonRecord("ABC=", "first") + CommonRecord("AB", "second"));
}

// Names are cut to 12 characters. The cut has to come before the search, or the second statement
// would not recognise "AVERYLONGNAM" and would add a duplicate record.
TEST(CommonTest, LongNameUpdatesItsOwnCutRecord) {
  test::TestHost t;
  t.Run("COMMON 'AVERYLONGNAME=' 'one'");
  t.Run("COMMON 'AVERYLONGNAME=' 'two'");
  EXPECT_EQ(t.dir().Read("COMMON.VAR"), CommonRecord("AVERYLONGNAM", "two"));
}

// Records are 94 bytes long, and the 7 bytes of "partial" do not make a whole one. The new record
// therefore starts at byte 94, over them, and not at byte 101. Its value is cut from 100
// characters to 80.
TEST(CommonTest, LongValuesAreCutAndTheRemainderOfAFileIgnored) {
  test::TestHost t;
  t.dir().Write("COMMON.VAR", CommonRecord("A=", "1") + "partial");
  t.Run("COMMON 'B=' '" + std::string(100, 'v') + "'");
  std::string file = t.dir().Read("COMMON.VAR");
  EXPECT_EQ(file.substr(94, 94), CommonRecord("B=", std::string(80, 'v')));
}

TEST(CommonTest, ReadOnlyFileReportsPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  test::TestHost t;
  // The file must exist before its mode can be changed to read-only.
  t.dir().Write("COMMON.VAR", "");
  ::chmod(t.dir().File("COMMON.VAR").c_str(), 0444);
  t.Run("SET X 1");
  EXPECT_NE(t.RunError("COMMON 'A=' 'B'"), 0);
}

TEST(AskTest, ListsEveryNamedSlotAndPausesBeforeThe20thAnd40thLine) {
  test::TestHost t;
  for (int i = 1; i <= 45; ++i) AssignVariable(t.host(), "V" + std::to_string(i), "x");
  t.console().Type("k");  // one key: the second pause finds none, input has ended
  std::string out;
  try {
    t.Run("ASK");
  } catch (const InputEnded&) {
  }
  // The InputEnded exception kept Run from returning its text, so what was shown up to the second
  // pause is taken from the console.
  out = t.console().TakeOutput();
  // 19 lines, a pause (the key), 20 more lines, then the second pause.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 39);
  EXPECT_NE(out.find("{V1}\t[x]\r\n"), std::string::npos);
  EXPECT_NE(out.find("{V39}"), std::string::npos);
  EXPECT_EQ(out.find("{V40}"), std::string::npos);
}

TEST(AskTest, FortyFiveVariablesGiveFortyFiveLines) {
  test::TestHost t;
  for (int i = 1; i <= 45; ++i) AssignVariable(t.host(), "V" + std::to_string(i), "x");
  t.console().Type("ab");
  std::string out = t.Run("ASK");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 45);
  EXPECT_TRUE(t.console().keys.empty());
}

}  // namespace
}  // namespace vortan
