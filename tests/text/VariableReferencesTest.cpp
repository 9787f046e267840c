// <NAME> references in output text, with the COMMON-file fallback.
#include <gtest/gtest.h>

#include "platform/Error.h"
#include "support/Fakes.h"
#include "text/VariableReferences.h"

namespace vortan {
namespace {

using test::CommonRecord;

TEST(VariableReferencesTest, Expansion) {
  struct {
    const char* text;
    std::string expanded;
  } cases[] = {
      {"<NAME> and <NAME>", "Ann and Ann"},
      {"<name>", "Ann"},  // names are looked up without regard to case
      {"<NOSUCH>!", "!"},
      {"1 < 2 and 3 > 2", "1  2"},
      {"x <> y <NAME>", "x <> y <NAME>"},
      {"a > b", "a > b"},
      {"<CITY>", "DENVER"},     // from the COMMON file, padding trimmed
      {"<city>", "DENVER"},     // COMMON names match without regard to case
      {"<PAD>", "  padded  "},  // a variable's value is inserted exactly
      {"<OUTER>", "[Ann]"},     // a value holding a reference expands in turn
  };
  for (auto& c : cases) {
    test::TestHost t;
    t.dir().Write("COMMON.VAR", CommonRecord("CITY=", "  DENVER"));
    t.Run("SET NAME 'Ann'");
    t.Run("SET PAD '  padded  '");
    t.Run("SET OUTER '[<NAME>]'");
    std::string text = c.text;
    ExpandVariableReferences(t.host(), text);
    EXPECT_EQ(text, c.expanded) << c.text;
  }
}

TEST(VariableReferencesTest, SelfReferenceIsBounded) {
  test::TestHost t;
  t.Run("SET X 'a<X>'");
  std::string text = "<X>";
  ExpandVariableReferences(t.host(), text);
  EXPECT_EQ(text.size(), size_t(kMaxReferencePasses) + 3);
  EXPECT_EQ(text.substr(text.size() - 3), "<X>");
}

TEST(VariableReferencesTest, UnmappedFieldReferenceIsError103) {
  test::TestHost t;
  std::string text = "<R.F>";
  int code = 0;
  try {
    ExpandVariableReferences(t.host(), text);
  } catch (const RunError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 103);
}

TEST(VariableReferencesTest, MissingCommonFileIsCreatedEmpty) {
  test::TestHost t;
  std::string text = "<NOSUCH>";
  ExpandVariableReferences(t.host(), text);
  EXPECT_TRUE(t.dir().Exists("COMMON.VAR"));
  EXPECT_EQ(t.dir().Read("COMMON.VAR"), "");
}

TEST(OutputPathTest, ExpansionOrderAndEcho) {
  test::TestHost t;
  t.Run("SET V '^B'");
  // References come after caret codes, so a caret from a value stays.
  EXPECT_EQ(t.Run("PRINT '^0<V>'"), "\x1b[0m^B\r\n");
  t.host().output.echo_suppressed = true;
  EXPECT_EQ(t.Run("PRINT 'hidden'"), "");
}

}  // namespace
}  // namespace vortan
