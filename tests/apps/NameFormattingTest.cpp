// AUTOEDIT: owner texts split, parsed surname first and turned into a name
// and salutations; address, city and property lines tidied; FEMALES.DAT
// read afresh each time; the fields of an open table as inputs and outputs,
// read back by python3-dbfread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "../db/DbTestSupport.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

const char kFemales[] = "Ann\r\nMary\r\n";
const char* const kOutputs[] = {"PROPERTY", "CITYLINE", "ADDRESS", "NAME", "FORMAL", "INFORMAL"};

struct Case {
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> outputs;  // in the order of kOutputs
};

TEST(NameFormattingTest, OwnerAndAddressTexts) {
  const Case cases[] = {
      {{{"AUTONAME", "SMITH JOHN A"}}, {"", "", "", "John Smith", "Mr. Smith", "John"}},
      // Mary is the file's last item, Ann its first.
      {{{"AUTONAME", "SMITH MARY"}}, {"", "", "", "Mary Smith", "Ms. Smith", "Mary"}},
      {{{"AUTONAME", "JONES ANN"}}, {"", "", "", "Ann Jones", "Ms. Jones", "Ann"}},
      {{{"AUTONAME", "  SMITH   JOHN  "}}, {"", "", "", "John Smith", "Mr. Smith", "John"}},
      {{{"AUTONAME", "SMITH JOHN & MARY"}},
       {"", "", "", "John and Mary Smith", "Mr. & Mrs. Smith", "John and Mary"}},
      {{{"AUTONAME", "SMITH JOHN AND MARY B"}},
       {"", "", "", "John and Mary Smith", "Mr. & Mrs. Smith", "John and Mary"}},
      {{{"AUTONAME", "SMITH JOHN + MARY"}},
       {"", "", "", "John and Mary Smith", "Mr. & Mrs. Smith", "John and Mary"}},
      {{{"AUTONAME", "SMITH JOHN & SMITH MARY ANN"}},
       {"", "", "", "John and Mary Smith", "Mr. & Mrs. Smith", "John and Mary"}},
      {{{"AUTONAME", "SMITH JOHN & JO"}},
       {"", "", "", "John and Jo Smith", "Mr. & Mrs. Smith", "John and Jo"}},
      {{{"AUTONAME", "SMITH JOHN & JONES MARY"}},
       {"", "", "", "John Smith & Mary Jones", "Owners", " John Smith & Mary Jones"}},
      {{{"AUTONAME", "MC DONALD RONALD"}},
       {"", "", "", "Ronald McDonald", "Mr. McDonald", "Ronald"}},
      {{{"AUTONAME", "ST JOHN MARY"}}, {"", "", "", "Mary St.John", "Ms. St.John", "Mary"}},
      {{{"AUTONAME", "SMITH JOHN PAUL JR"}}, {"", "", "", "John Smith", "Mr. Smith", "John"}},
      {{{"AUTONAME", "SMITH JOHN PAUL PETER"}}, {"", "", "", "", "", ""}},
      {{{"AUTONAME", "SMITH JOHN Q PUBLIC"}}, {"", "", "", "John Smith", "Mr. Smith", "John"}},
      {{{"AUTONAME", "SMITH FAMILY TRUST"}}, {"", "", "", "Family Smith", "Mr. Smith", "Family"}},
      {{{"AUTONAME", "SMITH & JONES TRUST"}}, {"", "", "", "", "", ""}},
      // Accented capitals of code page 437 are lower-cased too.
      {{{"AUTONAME", "M\x9aLLER HANS"}}, {"", "", "", "Hans M\x81ller", "Mr. M\x81ller", "Hans"}},
      {{{"AUTOCITYSTATE", "SPRINGFIELD IL  "}, {"AUTOZIP", " 62701 "}},
       {"", "Springfield, IL   62701 ", "", "", "", ""}},
      {{{"AUTOCITYSTATE", "SPRINGFIELD IL"}, {"AUTOZIP", "62701-1234"}},
       {"", "Springfield Il 62701-1234 ", "", "", "", ""}},
      {{{"AUTOADDRESS", "123 N MAIN ST"}}, {"", "", "123 N Main St ", "", "", ""}},
      {{{"AUTONAME3", "PO BOX 9"}, {"AUTONAME2", "1 ELM"}, {"AUTOADDRESS", "2 OAK"}},
       {"", "", "Po Box 9 ", "", "", ""}},
      {{{"AUTONAME2", "1 ELM"}, {"AUTOADDRESS", "2 OAK"}}, {"", "", "1 Elm ", "", "", ""}},
      {{{"AUTONAME3", "%SMITH"}, {"AUTONAME2", "1 ELM"}}, {"", "", "1 Elm ", "", "", ""}},
      // "%" takes AUTONAME2 whatever it holds, even nothing.
      {{{"AUTONAME3", "%SMITH"}, {"AUTOADDRESS", "2 OAK"}}, {"", "", "", "", "", ""}},
      {{{"AUTOPROPERTY", "  LOT 5 BLOCK C"}}, {"Lot 5 Block C ", "", "", "", "", ""}},
      {{}, {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    t.dir().Write("FEMALES.DAT", kFemales);
    std::string trace;
    for (const auto& [name, value] : c.inputs) {
      ASSERT_EQ(t.RunError("SET " + name + " '" + value + "'"), 0);
      trace += name + "='" + value + "' ";
    }
    ASSERT_EQ(t.RunError("AUTOEDIT"), 0) << trace;
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(t.Variable(kOutputs[i]), c.outputs[i]) << trace << kOutputs[i];
  }
}

// Every output is written on every call, so nothing of the last record's
// stays in the next one's.
TEST(NameFormattingTest, EveryOutputIsWrittenEachTime) {
  test::TestHost t;
  t.dir().Write("FEMALES.DAT", kFemales);
  t.Run("SET AUTONAME 'SMITH JOHN'");
  t.Run("SET AUTOADDRESS '1 ELM'");
  t.Run("AUTOEDIT");
  ASSERT_EQ(t.Variable("NAME"), "John Smith");
  t.Run("SET AUTONAME ''");
  t.Run("SET AUTOADDRESS ''");
  t.Run("AUTOEDIT");
  for (const char* name : kOutputs) EXPECT_EQ(t.Variable(name), "") << name;
}

TEST(NameFormattingTest, MissingFemaleListIsError53BeforeAnyOutput) {
  test::TestHost t;
  t.Run("SET AUTONAME 'SMITH JOHN'");
  t.Run("SET NAME 'kept'");
  EXPECT_EQ(t.RunError("AUTOEDIT"), 53);
  EXPECT_EQ(t.Variable("NAME"), "kept");
  EXPECT_EQ(t.Variable("PROPERTY"), "");
}

// The list is read by READ's item rule on every call: commas and quoted
// items, and a change to the file shows at once.
TEST(NameFormattingTest, FemaleListIsReadAsItemsEachTime) {
  test::TestHost t;
  t.dir().Write("FEMALES.DAT", "Ann, \"Jo, Jr\",Sue\r\n");
  t.Run("SET AUTONAME 'SMITH SUE'");
  t.Run("AUTOEDIT");
  EXPECT_EQ(t.Variable("FORMAL"), "Ms. Smith");
  t.Run("SET AUTONAME 'SMITH JO'");
  t.Run("AUTOEDIT");
  EXPECT_EQ(t.Variable("FORMAL"), "Mr. Smith");  // the item is "Jo, Jr"
  t.dir().Write("FEMALES.DAT", "Jo\n");
  t.Run("AUTOEDIT");
  EXPECT_EQ(t.Variable("FORMAL"), "Ms. Smith");
}

// A name a caller typed stays the caller's: at-functions in it do not run
// when the result is shown.
TEST(NameFormattingTest, OutputsOfTypedInputsAreShownAsTyped) {
  test::TestHost t;
  t.dir().Write("FEMALES.DAT", kFemales);
  t.console().Type("SMITH @CHR(65)\r");
  t.Run("INPUT AUTONAME");
  t.Run("AUTOEDIT");
  ASSERT_EQ(t.Variable("NAME"), "@chr(65) Smith");
  EXPECT_EQ(t.Run("PRINT NAME"), "@chr(65) Smith\r\n");
}

// Debian's modules import only under the system interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// AUTOEDIT over each record of an owners table whose fields carry input
// and output names, PUT after each; python3-dbfread reads the results.
TEST(NameFormattingTest, OverATableReadByDbfread) {
  if (std::system((std::string(kPython) + " -c 'import dbfread' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-dbfread not available";
  test::TestHost t;
  t.dir().Write("FEMALES.DAT", kFemales);
  auto field = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  std::vector<std::string> records;
  for (const char* owner : {"SMITH JOHN & MARY", "JONES MARY", "MC DONALD RONALD & SMITH ANN"})
    records.push_back(field(owner, 30) + field("62701", 5) + field("", 20) + field("", 30) +
                      field("", 30));
  t.dir().Write("OWNERS.DBF", test::MakeTable({{"AUTONAME", 'C', 30, 0},
                                               {"AUTOZIP", 'C', 5, 0},
                                               {"FORMAL", 'C', 20, 0},
                                               {"INFORMAL", 'C', 30, 0},
                                               {"NAME", 'C', 30, 0}},
                                              records));
  auto run = t.RunProgram({
      "USE 'OWNERS'",
      "SET AUTOCITYSTATE 'SPRINGFIELD IL'",
      "SET N 1",
      "DO : GET N : AUTOEDIT : PUT N : INCR N : WHILE NOT SAME N ' 4'",
      "USE",
      "PRINT 'city ' CITYLINE",
  });
  EXPECT_NE(run.output.find("city Springfield, IL   62701 "), std::string::npos) << run.output;
  t.dir().Write("read.py",
                "import dbfread\n"
                "for r in dbfread.DBF('OWNERS.DBF', encoding='cp437'):\n"
                "    print('|'.join([r['NAME'], r['FORMAL'], r['INFORMAL'], r['AUTONAME']]))\n");
  std::string command = "cd " + t.dir().path() + " && " + kPython + " read.py 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(
      out,
      "John and Mary Smith|Mr. & Mrs. Smith|John and Mary|SMITH JOHN & MARY\n"
      "Mary Jones|Ms. Jones|Mary|JONES MARY\n"
      "Ronald McDonald & Ann Smith|Owners| Ronald McDonald & Ann Smith|MC DONALD RONALD & SMITH "
      "ANN\n");
}

}  // namespace
}  // namespace vortan
