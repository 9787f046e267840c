// The line editor: loading, each command with what it sends and what it
// does to the document, the saved file byte for byte, the bounds of the
// document, the way out after a GO jump, and names that try to leave the
// drives or overwrite what a caller may not.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "apps/LineEditor.h"
#include "host/Host.h"
#include "platform/Files.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace vortan {
namespace {

// "t1" to "t<count>", each followed by CR LF.
std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "t" + std::to_string(i) + "\r\n";
  return text;
}

class LineEditorTest : public ::testing::Test {
 protected:
  // Each answer is typed only once the editor waits for it, as a person
  // types: keys typed ahead would stop a listing.
  std::string Edit(const std::string& statement, const std::vector<std::string>& answers) {
    double when = t.clock().monotonic;
    for (const std::string& a : answers) t.console().TypeAt(when += 1, a + "\r");
    return t.Run(statement);
  }
  int EditError(const std::string& statement, const std::vector<std::string>& answers) {
    double when = t.clock().monotonic;
    for (const std::string& a : answers) t.console().TypeAt(when += 1, a + "\r");
    return t.RunError(statement);
  }
  test::TestHost t;
};

TEST_F(LineEditorTest, NewFileAppendedAndSaved) {
  EXPECT_EQ(Edit("EDLIN 'new.txt'", {"A", "one", "two", "three", "", "E"}),
            "New file.\r\n"
            "*A\r\n1 one\r\n2 two\r\n3 three\r\n4 \r\nAppend finished.\r\n"
            "*E\r\n 3 lines written to new.txt\r\n");
  EXPECT_EQ(t.dir().Read("NEW.TXT"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(LineEditorTest, NoNameSaysSoAndReturns) {
  EXPECT_EQ(t.Run("EDLIN ''"), "No filename specified.\a\r\n");
}

struct CommandCase {
  std::vector<std::string> answers;  // after EDLIN 'DOC.TXT' on lines t1 to t10
  std::string shown;                 // what follows the first "*"
  std::string saved;                 // DOC.TXT afterwards
};

TEST_F(LineEditorTest, Commands) {
  const std::string ten = Numbered(10);
  const CommandCase cases[] = {
      // Listing: the current line, one line, a count after any separator.
      {{"L", "Q"}, "L\r\n1 t1\r\n*Q\r\n", ten},
      {{"L5", "Q"}, "L5\r\n5 t5\r\n*Q\r\n", ten},
      {{"L0", "Q"}, "L0\r\n1 t1\r\n*Q\r\n", ten},
      {{"L5,3", "Q"}, "L5,3\r\n5 t5\r\n6 t6\r\n7 t7\r\n*Q\r\n", ten},
      {{"L5;3", "Q"}, "L5;3\r\n5 t5\r\n6 t6\r\n7 t7\r\n*Q\r\n", ten},
      {{"L5 3", "Q"}, "L5 3\r\n5 t5\r\n6 t6\r\n7 t7\r\n*Q\r\n", ten},
      {{"  l 9:3", "q"}, "  l 9:3\r\n9 t9\r\n10 t10\r\n11 \r\n*q\r\n", ten},
      // L with a start moves the current line there.
      {{"L8", "L", "Q"}, "L8\r\n8 t8\r\n*L\r\n8 t8\r\n*Q\r\n", ten},
      // Deleting one line, several, none, too many.
      {{"D", "E"},
       "D\r\nLine 1 deleted.\r\n*E\r\n 9 lines written to DOC.TXT\r\n",
       Numbered(10).substr(4)},
      {{"D2,3", "E"},
       "D2,3\r\n 3 lines deleted.\r\n*E\r\n 7 lines written to DOC.TXT\r\n",
       "t1\r\nt5\r\nt6\r\nt7\r\nt8\r\nt9\r\nt10\r\n"},
      {{"D10", "D9,0", "E"},
       "D10\r\nLine 10 deleted.\r\n*D9,0\r\nLine 9 deleted.\r\n*E\r\n 8 lines written to "
       "DOC.TXT\r\n",
       Numbered(8)},
      {{"D0", "Q"}, "D0\r\nNo lines deleted.\r\n*Q\r\n", ten},
      {{"D4990,10", "Q"}, "D4990,10\r\n\aError: too many lines specified\r\n*Q\r\n", ten},
      // Editing a numbered line, and keeping it.
      {{"3", "three", "E"},
       "3\r\n3 t3\r\nthree\r\n*E\r\n 10 lines written to DOC.TXT\r\n",
       "t1\r\nt2\r\nthree\r\n" + Numbered(10).substr(12)},
      {{"3", "", "Q"}, "3\r\n3 t3\r\n\r\nEdit aborted.\r\n*Q\r\n", ten},
      // Beyond the end: the inner empty line is written, as the caller left it.
      {{"12", "twelve", "E"},
       "12\r\n12 \r\ntwelve\r\n*E\r\n 12 lines written to DOC.TXT\r\n",
       ten + "\r\ntwelve\r\n"},
      // An unknown letter does nothing.
      {{"Z", "Q"}, "Z\r\n*Q\r\n", ten},
      // Inserting moves the lines below down; I stops at the empty line.
      {{"I2", "new", "", "L", "E"},
       "I2\r\n2 new\r\n3 \r\nInsert finished.\r\n*L\r\n3 t2\r\n*E\r\n"
       " 11 lines written to DOC.TXT\r\n",
       "t1\r\nnew\r\n" + Numbered(10).substr(4)},
      {{"I", "I0", "Q"},
       "I\r\nNo insert line specified.\r\n*I0\r\nNo insert line specified.\r\n*Q\r\n",
       ten},
      // A appends after the last line; W saves and goes on.
      {{"A", "eleven", "", "W", "D1", "E"},
       "A\r\n11 eleven\r\n12 \r\nAppend finished.\r\n*W\r\n 11 lines written to DOC.TXT\r\n"
       "*D1\r\nLine 1 deleted.\r\n*E\r\n 10 lines written to DOC.TXT\r\n",
       Numbered(10).substr(4) + "eleven\r\n"},
      // N renames; a name with a backslash changes nothing.
      {{"N SUB\\X.TXT", "N", "E"},
       "N SUB\\X.TXT\r\n*N\r\n*E\r\n 10 lines written to DOC.TXT\r\n",
       ten},
  };
  for (const CommandCase& c : cases) {
    t.dir().Write("DOC.TXT", ten);
    EXPECT_EQ(Edit("EDLIN 'DOC.TXT'", c.answers), "*" + c.shown) << c.answers[0];
    EXPECT_EQ(t.dir().Read("DOC.TXT"), c.saved) << c.answers[0];
  }
}

TEST_F(LineEditorTest, RenameWritesTheNewNameAndLeavesTheOld) {
  t.dir().Write("DOC.TXT", "old\r\n");
  EXPECT_EQ(Edit("EDLIN 'DOC.TXT'", {"1", "new", "N other.txt", "E"}),
            "*1\r\n1 old\r\nnew\r\n*N other.txt\r\n*E\r\n 1 lines written to other.txt\r\n");
  EXPECT_EQ(t.dir().Read("OTHER.TXT"), "new\r\n");
  EXPECT_EQ(t.dir().Read("DOC.TXT"), "old\r\n");
}

TEST_F(LineEditorTest, EmptyLinesInsideAreKeptAndTrailingOnesDropped) {
  // Any line end is read; CR LF is written.
  t.dir().Write("GAPS.TXT", "a\r\n\r\nb\nc\r\rd\r\n\r\n\n");
  EXPECT_EQ(Edit("EDLIN 'GAPS.TXT'", {"E"}), "*E\r\n 6 lines written to GAPS.TXT\r\n");
  EXPECT_EQ(t.dir().Read("GAPS.TXT"), "a\r\n\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST_F(LineEditorTest, SavingAnEmptyDocumentWritesAnEmptyFile) {
  EXPECT_EQ(Edit("EDLIN 'EMPTY.TXT'", {"W", "Q"}),
            "New file.\r\n*W\r\n 0 lines written to EMPTY.TXT\r\n*Q\r\n");
  ASSERT_TRUE(t.dir().Exists("EMPTY.TXT"));
  EXPECT_EQ(t.dir().Read("EMPTY.TXT"), "");
}

TEST_F(LineEditorTest, QuitWritesNothing) {
  Edit("EDLIN 'NONE.TXT'", {"A", "text", "", "Q"});
  EXPECT_FALSE(t.dir().Exists("NONE.TXT"));
}

TEST_F(LineEditorTest, AnEmptyCommandShowsTheHelp) {
  std::string shown = Edit("EDLIN 'H.TXT'", {"   ", "Q"});
  const std::string help =
      "Editor help - \r\n"
      "The character * is your command prompt.  When you see this character you\r\n"
      "May enter a line number to edit followed by a carriage return.  The editor\r\n"
      "will show you the line as it currently is and you may edit it.  Or, you may\r\n"
      "enter any one of these one-letter commands:\r\n\r\n"
      "Q - Quit without saving\r\n"
      "W - Save the document as it currently is, then continue\r\n"
      "E - Save and then Quit\r\n"
      "L - List, follow L with a line number, and an optional number of lines, i.e.\r\n"
      "    L20 will list on the screen just line 20, or\r\n"
      "    L1,10 will just list 10 lines starting at line 1\r\n"
      "D - Delete one line (i.e. D20) or add a number of lines to delete (i.e. D1,10)\r\n"
      "I - Followed by a line number, allows you to begin typing and inserting lines\r\n"
      "A - Begins accepting lines of text to append to the document\r\n"
      "    Also use  A  or  I1  to start typing a new document\r\n"
      "N - followed by a filename will change the name of the document\r\n";
  EXPECT_EQ(shown, "New file.\r\n*   \r\n" + help + "*Q\r\n");
}

TEST_F(LineEditorTest, LinesOutsideTheDocumentAreError9) {
  const std::vector<std::string> commands = {"D9990", "D5001,1", "L5001", "L-1",
                                             "I5001", "5001",    "-1"};
  for (const std::string& c : commands) {
    t.dir().Write("DOC.TXT", Numbered(3));
    EXPECT_EQ(EditError("EDLIN 'DOC.TXT'", {c}), 9) << c;
    EXPECT_EQ(t.dir().Read("DOC.TXT"), Numbered(3)) << c;
  }
  // A listing that would run past the last line stops there with the error.
  std::string shown;
  t.dir().Write("DOC.TXT", "");
  double when = t.clock().monotonic;
  t.console().TypeAt(when + 1, "L4999,5\r");
  EXPECT_EQ(t.RunError("EDLIN 'DOC.TXT'"), 9);
  EXPECT_NE(t.console().output.find("4999 \r\n5000 \r\n"), std::string::npos);
}

TEST_F(LineEditorTest, AKeyStopsAListingAndIsTakenAway) {
  t.dir().Write("DOC.TXT", Numbered(10));
  double when = t.clock().monotonic;
  // "x" is waiting once the listing starts: one line, then it stops.
  t.console().TypeAt(when + 1, "L1,10\rx");
  t.console().TypeAt(when + 2, "Q\r");
  EXPECT_EQ(t.Run("EDLIN 'DOC.TXT'"), "*L1,10\r\n1 t1\r\n*Q\r\n");
}

TEST_F(LineEditorTest, DocumentTextIsShownAsItIs) {
  t.dir().Write("CODES.TXT", "^Bbold @CHR(65) <NAME>\r\n");
  EXPECT_EQ(Edit("EDLIN 'CODES.TXT'", {"L", "1", "", "Q"}),
            "*L\r\n1 ^Bbold @CHR(65) <NAME>\r\n*1\r\n1 ^Bbold @CHR(65) <NAME>\r\n\r\n"
            "Edit aborted.\r\n*Q\r\n");
}

TEST_F(LineEditorTest, TooBigAFileLoadsItsFirst5000Lines) {
  for (int count : {5000, 5001, 6000}) {
    t.dir().Write("BIG.TXT", Numbered(count));
    EXPECT_EQ(Edit("EDLIN 'BIG.TXT'", {"L5000", "E"}),
              "File too big, 5000 lines loaded.\a\r\n*L5000\r\n5000 t5000\r\n*E\r\n"
              " 5000 lines written to BIG.TXT\r\n")
        << count;
    EXPECT_EQ(t.dir().Read("BIG.TXT"), Numbered(5000)) << count;
  }
  t.dir().Write("BIG.TXT", Numbered(4999));
  EXPECT_EQ(Edit("EDLIN 'BIG.TXT'", {"Q"}), "*Q\r\n");
}

TEST_F(LineEditorTest, InsertingIntoAFullDocumentDropsTheLastLine) {
  t.dir().Write("FULL.TXT", Numbered(5000));
  Edit("EDLIN 'FULL.TXT'", {"I1", "first", "", "A", "E"});
  EXPECT_EQ(t.dir().Read("FULL.TXT"), "first\r\n" + Numbered(4999));
}

TEST_F(LineEditorTest, AGoJumpLeavesWithoutSaving) {
  t.dir().Write("DOC.TXT", "kept\r\n");
  t.host().input.go_prompt_hook = [](Host&) {};  // a target ran: the flag stays
  // At the command prompt, and inside an append.
  for (const std::string& keys : {std::string("\x07"), std::string("A\rmore\r\x07")}) {
    t.host().session_state.transfer = false;
    t.console().Type(keys);
    t.Run("EDLIN 'DOC.TXT'");
    EXPECT_TRUE(t.host().session_state.transfer);
    EXPECT_EQ(t.dir().Read("DOC.TXT"), "kept\r\n");
  }
}

TEST_F(LineEditorTest, NamesStayOnTheMappedDrives) {
  // ".." stops at the drive's root and an absolute path starts there.
  Edit("EDLIN '..\\..\\UP.TXT'", {"A", "x", "", "E"});
  EXPECT_EQ(t.dir().Read("UP.TXT"), "x\r\n");
  EXPECT_EQ(Edit("EDLIN '/etc/passwd'", {"L", "Q"}), "New file.\r\n*L\r\n1 \r\n*Q\r\n");
  EXPECT_EQ(EditError("EDLIN '/etc/passwd'", {"E"}), 76);
  // A drive that is not mapped, at the start and as a new name.
  EXPECT_EQ(EditError("EDLIN 'Q:X.TXT'", {}), 76);
  t.dir().Write("DOC.TXT", "doc\r\n");
  EXPECT_EQ(EditError("EDLIN 'DOC.TXT'", {"N Q:X.TXT", "E"}), 76);
  // A link that points out of the drive is neither read nor written.
  test::TempDir outside;
  outside.Write("SECRET.TXT", "secret\r\n");
  ASSERT_EQ(::symlink(outside.File("SECRET.TXT").c_str(), t.dir().File("LINK.TXT").c_str()), 0);
  EXPECT_EQ(EditError("EDLIN 'LINK.TXT'", {}), 76);
  EXPECT_EQ(t.console().output.find("secret"), std::string::npos);
  EXPECT_EQ(EditError("EDLIN 'DOC.TXT'", {"N LINK.TXT", "E"}), 76);
  EXPECT_EQ(outside.Read("SECRET.TXT"), "secret\r\n");
}

TEST_F(LineEditorTest, ACallerWithoutPrivilegesCannotRename) {
  auto port = std::make_unique<test::FakePort>(&t.clock());
  test::FakePort* line = port.get();
  OpenPort(t.host(), std::move(port));
  SetOnlineState(t.host(), OnlineState::kCaller);
  t.dir().Write("MAIN.PRO", "PRINT 'board'\r\n");
  // Level 0 saves under the script's name whatever N says; level 1 renames.
  const struct {
    int level;
    std::string message, main;
  } cases[] = {{0, "LOGOUT\r\n", "PRINT 'board'\r\n"}, {1, "", "LOGOUT\r\n"}};
  for (const auto& c : cases) {
    t.dir().Write("MSG.TXT", "");
    t.host().session_state.privilege_level = c.level;
    double when = t.clock().monotonic;
    for (const char* answer : {"A\r", "LOGOUT\r", "\r", "N MAIN.PRO\r", "E\r"})
      line->ReceiveAt(when += 1, answer);
    t.Run("EDLIN 'MSG.TXT'");
    EXPECT_EQ(t.dir().Read("MSG.TXT"), c.message) << c.level;
    EXPECT_EQ(t.dir().Read("MAIN.PRO"), c.main) << c.level;
  }
}

// A save that fails part-way (here the file-size limit stands in for a
// full disk) leaves the file as it was, and no scratch file beside it.
TEST_F(LineEditorTest, ASaveThatFailsPartWayLeavesTheOldFile) {
  t.dir().Write("DOC.TXT", "old\r\n");
  std::vector<std::string> answers = {"A"};
  for (int i = 0; i < 40; ++i) answers.push_back(std::string(100, 'x'));
  answers.push_back("");
  answers.push_back("W");
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = EditError("EDLIN 'DOC.TXT'", answers);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(error, 0);
  EXPECT_EQ(t.dir().Read("DOC.TXT"), "old\r\n");
  EXPECT_FALSE(t.dir().Exists("DOC.TXT.$ED"));
}

TEST(LineDocumentTest, LongLinesAreCutSoTheDocumentStaysBounded) {
  test::TempDir dir;
  std::string text = std::string(3 * LineDocument::kLineBytes, 'x') + "\r\nshort\r\n";
  text += std::string(LineDocument::kLineBytes, 'y') + "\n";
  dir.Write("LONG.TXT", text);
  LineDocument d;
  std::unique_ptr<File> f = File::Open(dir.File("LONG.TXT"), FileMode::kInput);
  EXPECT_FALSE(LoadDocument(*f, d));
  EXPECT_EQ(d.LastUsed(), 3);
  EXPECT_EQ(d.lines[1], std::string(LineDocument::kLineBytes, 'x'));
  EXPECT_EQ(d.lines[2], "short");
  EXPECT_EQ(d.lines[3], std::string(LineDocument::kLineBytes, 'y'));
}

TEST_F(LineEditorTest, TypedLinesAreCutToTheLineBound) {
  std::string huge(LineDocument::kLineBytes + 100, 'z');
  Edit("EDLIN 'T.TXT'", {"A", huge, "", "E"});
  EXPECT_EQ(t.dir().Read("T.TXT"), std::string(LineDocument::kLineBytes, 'z') + "\r\n");
}

// What a full document of long lines holds, in bytes allocated.
TEST(LineDocumentTest, AFullDocumentOfLongLinesStaysWithinItsBound) {
  test::TempDir dir;
  std::string text;
  const std::string line(LineDocument::kLineBytes + 1000, 'x');
  text.reserve(size_t(LineDocument::kLines) * (line.size() + 2));
  for (int i = 0; i < LineDocument::kLines; ++i) text += line + "\r\n";
  dir.Write("FULL.TXT", text);
  LineDocument d;
  std::unique_ptr<File> f = File::Open(dir.File("FULL.TXT"), FileMode::kInput);
  EXPECT_TRUE(LoadDocument(*f, d));
  size_t held = 0;
  for (const std::string& l : d.lines) held += l.capacity();
  EXPECT_LE(held, size_t(LineDocument::kLines) * (LineDocument::kLineBytes + 32));
  EXPECT_EQ(d.lines[LineDocument::kLines].size(), LineDocument::kLineBytes);
}

}  // namespace
}  // namespace vortan
