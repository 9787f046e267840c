// The file selection list: pages of entries that never split, the search
// over whole entries, the two page prompts and their answers, the keys
// that stop a listing, and the value the caller's file names become.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/FileList.h"
#include "host/Host.h"
#include "platform/Files.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

const std::string kHeadings = "Name     Size  Description\r\n-------- ----- -----------\r\n";
const std::string kMore = "[S]top, [N]on-stop, [D]ownload, or [ENTER] for more --> ";
const std::string kEnd = "(End of List) .. Enter selection(s) or press [ENTER] --> ";
const std::string kClear = "\x1b[2J\x1b[;f";

// One-line entries "F<from>.ZIP" to "F<to>.ZIP", each with CR LF.
std::string Entries(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "F" + std::to_string(i) + ".ZIP\r\n";
  return text;
}

class FileListTest : public ::testing::Test {
 protected:
  // Runs PCBTYPE on FILES.LST with `search`; each answer is typed only
  // once the list waits for it (a key typed ahead would stop the
  // listing). Returns what was shown; the value is in R.
  std::string List(const std::string& search, const std::vector<std::string>& answers) {
    double when = t.clock().monotonic;
    for (const std::string& a : answers) t.console().TypeAt(when += 1, a + "\r");
    return t.Run("SET R PCBTYPE 'FILES.LST' '" + search + "'");
  }
  test::TestHost t;
};

TEST_F(FileListTest, ThirtyEntriesArePagedTwentyAndTen) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 30));
  EXPECT_EQ(List("", {"", ""}), kHeadings + Entries(1, 20) + kMore + "\r\n" + kClear + kHeadings +
                                    Entries(21, 30) + kEnd + "\r\n");
  EXPECT_EQ(t.Variable("R"), "");
}

TEST_F(FileListTest, AnEntryIsNeverSplitAcrossPages) {
  const std::string three = "BIG.ZIP  one\r\n  | two\r\n|three\r\n";
  const std::string shown = "BIG.ZIP  one\r\n    two\r\n three\r\n";
  // After 18 lines the entry would need 21; after 17 it fills the page.
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 18) + three + Entries(19, 19));
  EXPECT_EQ(List("", {"", ""}), kHeadings + Entries(1, 18) + kMore + "\r\n" + kClear + kHeadings +
                                    shown + Entries(19, 19) + kEnd + "\r\n");
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 17) + three + Entries(18, 18));
  EXPECT_EQ(List("", {"", ""}), kHeadings + Entries(1, 17) + shown + kMore + "\r\n" + kClear +
                                    kHeadings + Entries(18, 18) + kEnd + "\r\n");
}

TEST_F(FileListTest, TheSearchReadsWholeEntriesInAnyCase) {
  std::string list = kHeadings;
  for (int i = 0; i < 30; ++i) list += "OTHER" + std::to_string(i) + ".TXT  not this one\r\n";
  list += "A.ARC  holds a Zip\r\nB.TXT  text\r\n | unpacks from b.zip\r\nC.TXT  none\r\n";
  t.dir().Write("FILES.LST", list);
  // The thirty entries that do not match do not fill a page.
  EXPECT_EQ(List("zip", {""}), kHeadings +
                                   "A.ARC  holds a Zip\r\nB.TXT  text\r\n   unpacks from "
                                   "b.zip\r\n" +
                                   kEnd + "\r\n");
}

struct AnswerCase {
  std::vector<std::string> answers;
  std::string value;
};

TEST_F(FileListTest, NamesTypedAtEitherPromptBecomeTheValue) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 25));
  const AnswerCase cases[] = {
      {{"f1.zip f22.zip"}, "F1.ZIP F22.ZIP"},          // at the more-prompt
      {{"", "f22.zip  f23.zip"}, "F22.ZIP  F23.ZIP"},  // at the end-of-list prompt
      {{"d", "f3.zip f4.zip"}, "F3.ZIP F4.ZIP"},
      {{"D", "", "f5.zip"}, "F5.ZIP"},   // an empty name goes on with the list
      {{"z", "?", "F6.ZIP"}, "F6.ZIP"},  // one other character asks again
      {{"s"}, ""},
      {{"Q"}, ""},
      {{"", "d", ""}, ""},
  };
  for (const AnswerCase& c : cases) {
    List("", c.answers);
    EXPECT_EQ(t.Variable("R"), c.value) << c.answers[0];
    EXPECT_TRUE(t.console().scheduled.empty()) << c.answers[0];
  }
}

TEST_F(FileListTest, AnswersStopOrGoOnAsAsked) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 25));
  EXPECT_EQ(List("", {"s"}), kHeadings + Entries(1, 20) + kMore + "s\r\n");
  // "D" and an empty name go on without clearing the page.
  EXPECT_EQ(List("", {"d", "", ""}), kHeadings + Entries(1, 20) + kMore +
                                         "d\r\nEnter filename(s): " + "\r\n" + Entries(21, 25) +
                                         kEnd + "\r\n");
  EXPECT_EQ(List("", {"x", "", ""}), kHeadings + Entries(1, 20) + kMore + "x\r\n" + kMore + "\r\n" +
                                         kClear + kHeadings + Entries(21, 25) + kEnd + "\r\n");
}

TEST_F(FileListTest, NonStopListsTheRestWithoutAnotherPrompt) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 50));
  EXPECT_EQ(List("", {"n"}), kHeadings + Entries(1, 20) + kMore + "n\r\n" + Entries(21, 50));
  EXPECT_EQ(t.Variable("R"), "");
}

TEST_F(FileListTest, KeysStopTheListingWhileItScrolls) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 30));
  for (const char* key : {"x", "X", "\x1b", "s", "Q"}) {
    t.console().Type(key);
    EXPECT_EQ(List("", {}), kHeadings + Entries(1, 1)) << key;
    EXPECT_EQ(t.Variable("R"), "");
  }
  // Any other key is taken and the listing goes on.
  t.console().Type("k");
  EXPECT_EQ(List("", {"", ""}), kHeadings + Entries(1, 20) + kMore + "\r\n" + kClear + kHeadings +
                                    Entries(21, 30) + kEnd + "\r\n");
}

TEST_F(FileListTest, TheLastEntryIsShownWhateverItsLength) {
  t.dir().Write("FILES.LST", kHeadings + "A.ZIP\r\n | more\r\nB.ZIP");
  EXPECT_EQ(List("", {""}), kHeadings + "A.ZIP\r\n   more\r\nB.ZIP\r\n" + kEnd + "\r\n");
  // A prompt that the last entry brings about is still the more-prompt.
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 21));
  EXPECT_EQ(List("", {"", ""}), kHeadings + Entries(1, 20) + kMore + "\r\n" + kClear + kHeadings +
                                    Entries(21, 21) + kEnd + "\r\n");
}

TEST_F(FileListTest, ShortAndMissingListsAskNothing) {
  EXPECT_EQ(List("", {}), "");
  EXPECT_EQ(t.Run("SET R PCBTYPE '' ''"), "");
  t.dir().Write("FILES.LST", "");
  EXPECT_EQ(List("", {}), "");
  t.dir().Write("FILES.LST", "Only heading\r\n");
  EXPECT_EQ(List("", {}), "Only heading\r\n");
  t.dir().Write("FILES.LST", kHeadings);
  EXPECT_EQ(List("", {}), kHeadings);
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 5));
  EXPECT_EQ(List("nothing", {}), kHeadings);
  EXPECT_EQ(t.Variable("R"), "");
}

TEST_F(FileListTest, AGoJumpAtThePromptStopsTheListing) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 5));
  t.host().input.go_prompt_hook = [](Host&) {};  // a target ran: the flag stays
  double when = t.clock().monotonic;
  t.console().TypeAt(when + 1, "\x07");
  EXPECT_EQ(t.Run("SET R PCBTYPE 'FILES.LST' ''"), kHeadings + Entries(1, 5) + kEnd);
  EXPECT_TRUE(t.host().session_state.transfer);
  EXPECT_EQ(t.Variable("R"), "");
}

TEST_F(FileListTest, TheValueIsTheCallersTextAndNeverExpands) {
  t.dir().Write("FILES.LST", kHeadings + Entries(1, 2));
  List("", {"@chr(65)^b<r>"});
  EXPECT_EQ(t.Variable("R"), "@CHR(65)^B<R>");
  EXPECT_EQ(t.Run("PRINT R"), "@CHR(65)^B<R>\r\n");
}

TEST_F(FileListTest, TheListStaysOnTheMappedDrives) {
  test::TempDir outside;
  outside.Write("FILES.LST", "secret\r\n");
  ASSERT_EQ(::symlink(outside.File("FILES.LST").c_str(), t.dir().File("LINK.LST").c_str()), 0);
  EXPECT_EQ(t.RunError("PCBTYPE 'LINK.LST' ''"), 76);
  EXPECT_EQ(t.console().output.find("secret"), std::string::npos);
  t.dir().Write("FILES.LST", "inside\r\n");
  EXPECT_EQ(t.Run("PCBTYPE '..\\..\\FILES.LST' ''"), "inside\r\n");
}

TEST(ListReaderTest, EntriesGatherTheirContinuationLines) {
  test::TempDir dir;
  dir.Write("L.LST",
            "H1\nH2\n|orphan\nA\n  |a|2\n\nB\r| b2\r\n|\x1a"
            "after");
  std::unique_ptr<File> f = File::Open(dir.File("L.LST"), FileMode::kInput);
  ListReader reader(*f);
  std::string line;
  ASSERT_TRUE(reader.NextLine(line));
  ASSERT_TRUE(reader.NextLine(line));
  EXPECT_EQ(line, "H2");
  std::vector<std::pair<std::string, int>> got;
  for (ListEntry e; reader.NextEntry(e);) got.emplace_back(e.text, e.lines);
  const std::vector<std::pair<std::string, int>> want = {
      {"|orphan", 1}, {"A\r\n   a 2", 2}, {"", 1}, {"B\r\n  b2\r\n ", 3}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(reader.MoreLines());
}

}  // namespace
}  // namespace vortan
