// The check mode: what it reports by source line (words that are neither
// keywords nor names set, open quotes, jumps to nowhere, keywords used as
// labels), what it leaves alone, and `vortan --check` on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../db/DbTestSupport.h"
#include "program/Checker.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

std::string Findings(const std::vector<CheckFinding>& findings) {
  std::string out;
  for (const CheckFinding& f : findings) out += std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

std::vector<std::string> SourceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CheckerTest, ReportsEachFaultAtItsLine) {
  struct Expected {
    int line;
    const char* part;  // a part of the message
  };
  struct Case {
    std::vector<std::string> source;
    std::vector<Expected> expected;
  } cases[] = {
      // A misspelled keyword inside a line is a variable that nothing sets.
      {{"SET X 1", "PRINT X : PRNT X"}, {{2, "PRNT is neither a keyword nor a name"}}},
      // ... and at the start of a line it reads as a label.
      {{"PRNT 'hello'"}, {{1, "PRNT is neither a keyword nor a label before a statement"}}},
      {{"SET TOTAL 0", "PRINT TOTL"}, {{2, "TOTL is neither"}}},
      {{"PRINT 'open"}, {{1, "unterminated quote: the text from '"}}},
      {{"PRINT \"open"}, {{1, "unterminated quote: the text from \""}}},
      // The double-quote pass runs first: a double quote inside single quotes opens a literal.
      {{"PRINT 'say \"hi'"}, {{1, "from \""}, {1, "from '"}}},
      {{"GOTO NOWHERE"}, {{1, "GOTO NOWHERE: no line begins with NOWHERE"}}},
      {{"GOSUB 'LATER'"}, {{1, "GOSUB LATER: no line begins with LATER"}}},
      {{"PRINT 'a'", "GOTO 7"}, {{2, "GOTO 7: the program has lines 1 to 2"}}},
      {{"GOTO"}, {{1, "GOTO without a target"}}},
      {{"GOTO MENU", "MENU PRINT 'x'"},
       {{1, "GOTO MENU: MENU is a keyword, so it cannot be a label"},
        {2, "MENU is a keyword: this line is a statement"}}},
      {{"GOSUB READ"}, {{1, "READ is a keyword"}}},
      // A keyword where a statement stores a value.
      {{"INCR COUNT"}, {{1, "INCR COUNT: COUNT is a keyword, so it cannot be a variable name"}}},
      {{"INPUT 'Choice? ' MENU"}, {{1, "INPUT MENU: MENU is a keyword"}}},
      {{"SET LINE 'x'"}, {{1, "SET LINE: LINE is a keyword"}}},
      // GOTO matches the beginning of a line: LOOP reaches LOOP1 first.
      {{"LOOP1 PRINT 'a'", "LOOP PRINT 'b'", "GOTO LOOP"},
       {{3, "GOTO LOOP lands on program line 1"}}},
      {{"CALL DOIT"}, {{1, "CALL DOIT: no procedure"}}},
      {{"PRINT 3.5"}, {{1, "3.5 reads as a record-map field"}}},
      {{"MAP R 20 10 NAME 10 CITY", "PRINT R.ZIP Q.NAME"},
       {{2, "R.ZIP: no MAP of R names the field ZIP"}, {2, "Q.NAME: no MAP of Q"}}},
      // A TAB does not separate words.
      {{"\tPRINT 'x'"}, {{1, "<TAB>PRINT"}}},
      {{"SET A 1", "PRINT A\t'x'"}, {{2, "A<TAB>"}}},
      // Statement texts run later are checked too.
      {{"ONERROR 'GOTO FIXIT'"}, {{1, "GOTO FIXIT: no line begins with FIXIT"}}},
      {{"SET $$NEWS$$ 'TYPE NEWSFILE'"}, {{1, "NEWSFILE is neither"}}},
      {{"CALL 'PRINT UNSET'"}, {{1, "UNSET is neither"}}},
      // A label followed by ':' statements is lost when compiled.
      {{"START PRINT 'a' : PRINT 'b'", "GOTO START"}, {{1, "label START shares its line"}}},
      {{"USE 'NOSUCH'"}, {{1, "USE NOSUCH: no such table"}}},
  };
  for (const Case& c : cases) {
    auto findings = CheckSource(
        c.source, [](const std::string&) { return std::optional<std::vector<std::string>>(); });
    std::string all = Findings(findings);
    EXPECT_EQ(findings.size(), c.expected.size()) << c.source[0] << "\n" << all;
    for (const Expected& e : c.expected) {
      bool found = false;
      for (const CheckFinding& f : findings)
        found = found || (f.line == e.line && f.message.find(e.part) != std::string::npos);
      EXPECT_TRUE(found) << c.source[0] << ": expected " << e.line << ": " << e.part << "\n" << all;
    }
  }
}

TEST(CheckerTest, LeavesCorrectProgramsAlone) {
  const std::vector<std::vector<std::string>> programs = {
      {"SET NAME 'Ann'", "PRINT 'Hello ' NAME", "IF SAME NAME '' : GOTO AGAIN", "AGAIN PRINT 'x'"},
      {"START SET I 0", "DO : INCR I : PRINT I : WHILE NOT SAME I ' 3'", "GOTO START"},
      {"INPUT 'Name? ' WHO", "PRINT WHO", "INPUT FIELDS"},
      {"OPEN 'I' F 'NEWS.TXT'", "READ F A B", "READ ALL F WHOLE", "PRINT A B WHOLE EOF F",
       "CLOSE F"},
      {"MAP CUST 30 10 NAME 20 CITY", "SET CUST.NAME 'AL'", "PRINT CUST.NAME CUST.CITY"},
      {"CLEAR TEMP ANY", "CLEAR", "GO MAIN", "XMODEM OUT 'F.ZIP'"},
      {"SET $$MAIN$$ \"RUN 'MAIN'\"", "SET $$BYE$$ 'GOTO BYE'", "BYE LOGOUT"},
      {"GREET PROC : PRINT 'hi' : PRINT 'there'", "CALL GREET"},
      {"ONERROR 'GOTO FIXIT'", "OPEN 'I' F 'X'", "FIXIT PRINT ERROR"},
      // A computed jump: the target is a variable the program sets.
      {"SET TARGET 3", "GOTO TARGET", "PRINT 'three'"},
      {"GOTO 2", "PRINT 'two'"},
      {"SET X '-5'", "PRINT CALC (2+3)*4 'a' & 'b' X", "PRINT LINE HERE", "HERE END"},
      // Comments, also one that "/*" inside a literal starts.
      {"/* a comment */ PRINT 'x'", "PRINT 'y' /* to the end"},
      // Names a table gives (its fields) are names the program reads.
      {"USE 'CUSTOMER'", "PRINT NAME CITY", "SET NAME 'X'", "PUT RECNUM"},
      {"CASE SAME 1 1", "PRINT 'one'", "ELSE", "PRINT 'other'", "ENDCASE"},
  };
  for (const auto& p : programs) {
    auto findings = CheckSource(p, [](const std::string& table) {
      if (table == "CUSTOMER") return std::optional<std::vector<std::string>>({"NAME", "CITY"});
      return std::optional<std::vector<std::string>>();
    });
    EXPECT_EQ(Findings(findings), "") << p[0];
  }
}

TEST(CheckerTest, MarkerBytesInTheSourceAreOnlyText) {
  const std::vector<std::vector<std::string>> programs = {
      {"CALL \x01", "PRINT 'x'"},
      {"CALL \x01x9", "ONERROR \x01-1"},
      {"GO \x01" + std::string(30, '9')},
  };
  for (const auto& p : programs) {
    auto no_tables = [](const std::string&) { return std::optional<std::vector<std::string>>(); };
    EXPECT_NO_THROW(CheckSource(p, no_tables)) << p[0];
  }
}

TEST(CheckerTest, LineNumbersFollowContinuationAndBraceBlocks) {
  auto findings = CheckSource({
      "PRINT 'a' _",  // 1, joined with 2
      "'b' ONE",      // 2
      "IF 1 {",       // 3: a block of four lines
      "PRINT 'c'",    // 4
      "PRINT TWO",    // 5
      "}",            // 6
      "PRINT THREE",  // 7
  });
  EXPECT_EQ(Findings(findings),
            "2: ONE is neither a keyword nor a name the program sets\n"
            "5: TWO is neither a keyword nor a name the program sets\n"
            "7: THREE is neither a keyword nor a name the program sets\n");
}

TEST(CheckerTest, TheDemoBoardIsClean) {
  std::string text = ReadFile(VORTAN_SOURCE_DIR "/demo/MAIN.PRO");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Findings(CheckSource(SourceLines(text))), "");
}

// The executable: findings on standard output, the status, and nothing
// written in the directory (no configuration dialog, no file).
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

TEST(CheckerTest, TheCommandReportsAndTouchesNothing) {
  test::TempDir d;
  d.Write("MAIN.PRO", ReadFile(VORTAN_SOURCE_DIR "/demo/MAIN.PRO"));
  // The board's table, whose fields the check reads.
  d.Write("MEMBERS.DBF", ReadFile(VORTAN_SOURCE_DIR "/demo/MEMBERS.DBF"));
  d.Write("BROKEN.PRO", ReadFile(VORTAN_SOURCE_DIR "/tests/program/check/BROKEN.PRO"));
  d.Write("GAME.PRX", "VTN0098\r\n 1 \r\n\"\",\"\"\r\n");
  d.Write("keys.in", "");
  std::set<std::string> before = Entries(d.path());
  struct Case {
    const char* args;
    int status;
    const char* output;
  } cases[] = {
      {"--check MAIN.PRO", 0, "MAIN.PRO: no problems found\n"},
      {"--check BROKEN.PRO", 1,
       "BROKEN.PRO:2: PRNT is neither a keyword nor a label before a statement (the first word "
       "of a line is a label, and what follows it here is no keyword)\n"
       "BROKEN.PRO:4: TOTL is neither a keyword nor a name the program sets\n"
       "BROKEN.PRO:5: GOTO FINISH: no line begins with FINISH\n"
       "BROKEN.PRO:6: GOSUB TOP: TOP is a keyword, so it cannot be a label (keywords are "
       "replaced before the jump sees them)\n"
       "BROKEN.PRO:7: TOP is a keyword: this line is a statement, not the label GOSUB TOP looks "
       "for\n"
       "BROKEN.PRO:8: unterminated quote: the text from ' runs to the end of the line\n"
       "BROKEN.PRO:9: 2.5 reads as a record-map field (a word with \".\"): write decimals as "
       "quoted literals, '2.5'\n"},
      {"--check MAIN.PRO BROKEN.PRO", 1, nullptr},
      {"--check NOSUCH.PRO", 2, "vortan: cannot read NOSUCH.PRO (error 53)\n"},
      {"--check GAME.PRX", 2, "vortan: GAME.PRX is a tokenized program: check its source\n"},
      {"--check", 2, "vortan: --check needs a program file (vortan --check MAIN.PRO)\n"},
  };
  for (const Case& c : cases) {
    test::PipedRun r = test::RunExecutable(d.path(), c.args, "");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    if (c.output) {
      EXPECT_EQ(r.output, c.output) << c.args;
    }
    EXPECT_EQ(r.output.find("VORTAN.CFG"), std::string::npos) << c.args;
  }
  EXPECT_EQ(Entries(d.path()), before);
}

TEST(CheckerTest, TheCommandReadsTheFieldsOfATableBesideTheProgram) {
  test::TempDir d;
  d.Write("CUSTOMER.DBF", test::MakeTable({{"NAME", 'C', 20, 0}, {"BALANCE", 'N', 8, 2}}, {}));
  d.Write("LIST.PRO", "USE 'customer'\r\nPRINT NAME BALANCE\r\nPRINT ZIP\r\n");
  test::PipedRun r = test::RunExecutable(d.path(), "--check LIST.PRO", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "LIST.PRO:3: ZIP is neither a keyword nor a name the program sets\n");
}

}  // namespace
}  // namespace vortan
