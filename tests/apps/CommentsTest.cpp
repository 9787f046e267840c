// The comment board: the file and index byte for byte, the reader's
// matching and answers, replies and kills, the editor with its wrap and
// menu, caller text that is shown and never run, and saves from several
// hosts at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/Comments.h"
#include "host/Host.h"
#include "platform/ByteLayout.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "support/TextFiles.h"

namespace vortan {
namespace {

// Fits a string to a fixed-width field: blanks are added on the right, and a string longer than n
// would be cut, since resize works both ways.
std::string Padded(const std::string& s, size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// Uses the program's own encoder, so a layout mistake here would go unseen by tests that only
// compare entries; SavedCommentAndIndexEntryByteForByte therefore spells the bytes out by hand.
std::string Entry(const std::string& to, uint32_t record) {
  return EncodeIndexEntry(to, record);
}

// Gives comments a fixed time and date so the shown header can be compared literally. Lines three
// to nine keep their default value.
Comment Note(const std::string& to, const std::string& from, const std::string& line1,
             const std::string& line2 = "") {
  Comment c;
  c.to = to;
  c.from = from;
  c.time = "10:11:12";
  c.date = "12-22-2026";
  c.lines[0] = line1;
  c.lines[1] = line2;
  return c;
}

using test::Count;

class CommentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(t.dir().File("MAIL"));
    host().config.mail_directory = "\\MAIL\\";
    // This entry is the caller's name: the editor writes it to the From field of whatever is
    // saved.
    host().session.entries[1] = "CAROL";
    host().output.terminal_mode = -1;  // TTY: the text without colour codes
  }
  Host& host() { return t.host(); }
  // Writes the comments as records 1.. with one index entry each.
  void Board(const std::vector<Comment>& comments) {
    std::string raf, ix;
    for (size_t i = 0; i < comments.size(); ++i) {
      raf += EncodeComment(comments[i]);
      // Record numbers start at 1, so comments[0] gets number 1 and lies at byte 0 of the comment
      // file.
      ix += Entry(comments[i].to, uint32_t(i + 1));
    }
    t.dir().Write("MAIL/COMMENT.RAF", raf);
    t.dir().Write("MAIL/COMMENT.IX", ix);
  }
  std::string Raf() { return t.dir().Read("MAIL/COMMENT.RAF"); }
  std::string Ix() { return t.dir().Read("MAIL/COMMENT.IX"); }
  test::TestHost t;
};

TEST_F(CommentsTest, SavedCommentAndIndexEntryByteForByte) {
  // Two text lines, an empty line that ends the input, then S at the editor's menu.
  t.console().Type("Hello Bob\rsecond line\r\rS\r");
  std::string out = t.Run("EDITCOMM 'BOB'");
  EXPECT_NE(out.find("LINE EDITOR: 9 Lines maximum.  Press ENTER on a new line to finish."),
            std::string::npos);
  EXPECT_NE(out.find("** COMMENT SAVED **"), std::string::npos);
  std::string raf = Raf();
  // One record is 20 (To) + 9 * 78 (lines) + 18 blanks + 10 (time) + 10 (date) + 8 (From) = 768
  // bytes.
  ASSERT_EQ(raf.size(), 768u);
  std::string want = Padded("BOB", 20) + Padded("Hello Bob", 78) + Padded("second line", 78);
  for (int i = 0; i < 7; ++i) want += std::string(78, ' ');
  want += std::string(18, ' ') + "12:00:00  " + "12-22-2026" + "CAROL   ";
  EXPECT_EQ(raf, want);
  // The explicit length 4 matters: without it the literal would end at its first zero byte. The
  // number is stored low byte first.
  EXPECT_EQ(Ix(), Padded("BOB", 20) + std::string("\x01\x00\x00\x00", 4));

  // The next one appends to both: record 2, entry 2.
  host().session.entries[1] = "A VERY LONG NAME";
  t.console().Type("x\r\rS\r");
  t.Run("EDITCOMM 'SYSOP'");
  raf = Raf();
  ASSERT_EQ(raf.size(), 2 * 768u);
  // From is the last field, at offset 760 of its record, so here it runs from byte 1528 to the end
  // of the file.
  EXPECT_EQ(raf.substr(768 + 760), "A VERY L");  // From is cut to 8
  EXPECT_EQ(Ix().substr(24), Padded("SYSOP", 20) + std::string("\x02\x00\x00\x00", 4));
}

TEST_F(CommentsTest, MatchingIsACaseSensitiveSubstringOfNonBlankEntries) {
  std::string ix = Entry("BOBBY", 1) + Entry("JIMBOB", 2) + Entry("bob", 3) + Entry("KILLED", 4) +
                   Entry("", 5) + Entry("SYSOP", 70000);
  struct Case {
    const char* name;
    std::vector<int64_t> records;
  } cases[] = {
      {"BOB", {1, 2}},
      {"bob", {3}},
      {"KILL", {4}},
      {"NOBODY", {}},
      {"", {1, 2, 3, 4, 6 * 0 + 70000}},  // blank entries never match
      {"SYSOP", {70000}},                 // numbers are read as 32 bits
  };
  for (const Case& c : cases) {
    std::vector<int64_t> got;
    // The limit of 99 is far above the six entries, so only the matching rule decides what comes
    // back. A 16-bit read would turn 70000 into 4464.
    for (const CommentIndexEntry& e : MatchingEntries(ix, c.name, 99)) got.push_back(e.record);
    EXPECT_EQ(got, c.records) << c.name;
  }
  // At most the limit, in file order; the entry's own number is kept.
  std::string many;
  for (int i = 1; i <= 120; ++i) many += Entry("EVERYONE", uint32_t(i));
  // The limit is reached at entry 99, so entries 100 to 120 and the five trailing bytes add
  // nothing to the result.
  auto hits = MatchingEntries(many + "short", "ONE", 99);
  ASSERT_EQ(hits.size(), 99u);
  EXPECT_EQ(hits.back().record, 99);
  EXPECT_EQ(hits.back().index_record, 99);
}

TEST_F(CommentsTest, NoMailAndAMissingBoardReadsEmpty) {
  EXPECT_EQ(t.Run("GETCOMM 'BOB'"), "No mail posted for BOB\r\n");
  EXPECT_TRUE(t.dir().Exists("MAIL/COMMENT.IX"));  // the shared open made it
  host().config.mail_directory = "\\NOWHERE\\";
  // The comment files are made on demand but their directory is not: a missing one raises error
  // 76.
  EXPECT_EQ(t.RunError("GETCOMM 'BOB'"), 76);
}

TEST_F(CommentsTest, ShowsEachCommentWithItsFieldsAndSteps) {
  // The SYSOP comment sits between matches to show that "COMMENT #" counts matches, not records:
  // JIMBOB is record 3 but COMMENT # 2.
  Board({Note("BOBBY", "ANN", "   first, indented"), Note("SYSOP", "DAN", "to sysop"),
         Note("JIMBOB", "EVE", "second"), Note("BOB JR", "FAY", "third")});
  t.console().Type("P\r\r\r\r");  // P on the first stays there; Enter steps; the last returns
  std::string out = t.Run("GETCOMM 'BOB'");
  // The heading comes with every display: comment 1, comment 1 again after P, then 2 and 3, which
  // makes four.
  EXPECT_EQ(Count(out, "There are 3 Comment(s) posted for BOB"), 4u);
  EXPECT_EQ(Count(out, "COMMENT # 1"), 2u);
  EXPECT_EQ(Count(out, "COMMENT # 2"), 1u);
  EXPECT_EQ(Count(out, "COMMENT # 3"), 1u);
  EXPECT_NE(out.find("From ANN     To BOBBY                Time: 10:11:12   Date: 12-22-2026\r\n"),
            std::string::npos);
  // A line is shown with its padding: 3 leading blanks and 15 characters leave 60 of the 78
  // columns. The search doesn't check the leading blanks.
  EXPECT_NE(out.find("first, indented" + std::string(60, ' ') + "\r\n"), std::string::npos);
  EXPECT_EQ(out.find("to sysop"), std::string::npos);
  EXPECT_NE(out.find("End of Comment"), std::string::npos);
  EXPECT_NE(out.find("(N)ext  (P)rev  (Q)uit  (G)oodbye  (R)eply  (K)ill  --> "),
            std::string::npos);
}

TEST_F(CommentsTest, AnswersLongerThanOneLetterRedisplayQuitAndGoodbye) {
  Board({Note("BOB", "ANN", "a"), Note("BOB", "DAN", "b")});
  // "next" is not taken as N: the first comment is shown again, and the lower-case q then quits
  // before the second.
  t.console().Type("next\rq\r");
  std::string out = t.Run("GETCOMM 'BOB'");
  EXPECT_EQ(Count(out, "COMMENT # 1"), 2u);
  EXPECT_EQ(out.find("COMMENT # 2"), std::string::npos);
  t.console().Type("g\r");
  // Goodbye leaves through error 1 instead of returning normally to the script as Q does.
  EXPECT_EQ(t.RunError("GETCOMM 'BOB'"), 1);
}

TEST_F(CommentsTest, KillMarksTheEntryAndMovesOn) {
  Board({Note("BOB", "ANN", "a"), Note("BOB", "DAN", "b"), Note("SYSOP", "EVE", "c")});
  // Kill the first: the second shows; kill that, the last of the list: back to the script.
  t.console().Type("K\rk\r");
  std::string out = t.Run("GETCOMM 'BOB'");
  EXPECT_EQ(Count(out, "*** This comment has been KILLED ***\a"), 2u);
  // The second comment keeps its number after the first is killed; the list being read is not
  // renumbered.
  EXPECT_EQ(Count(out, "COMMENT # 2"), 1u);
  std::string ix = Ix();
  // A kill overwrites only the name in the index entry. The entry keeps its place and record
  // number, so the other entries still point at the right comments.
  EXPECT_EQ(ix, Entry("KILLED", 1) + Entry("KILLED", 2) + Entry("SYSOP", 3));
  EXPECT_EQ(Raf().substr(0, 3), "BOB");  // the comment itself stays
  EXPECT_EQ(t.Run("GETCOMM 'BOB'"), "No mail posted for BOB\r\n");
  t.console().Type("q\r");
  // Killed entries are matched like others, so a name contained in "KILLED" still finds both
  // comments.
  EXPECT_NE(t.Run("GETCOMM 'KILL'").find("There are 2 Comment(s)"), std::string::npos);
}

TEST_F(CommentsTest, ReplyDestinations) {
  struct Case {
    const char* choice;  // the answer to "Select --> " and any name asked for
    const char* to;      // the new comment's To field, or "" for none
  } cases[] = {
      {"1\r", "ANN     "},  // the padded From field
      {"2\r", "BO"},       {"3\rDAVE\r", "DAVE"}, {"3\r\r", ""},
      {"4\r", "SYSOP"},    {"5\r", "EVERYONE"},   {"9\r", ""},  // no earlier reply to reuse
  };
  // Both files are rewritten for each case, so a reply is always record 2 with index entry 2. The
  // host is kept, and "9" still finds no addressee after the earlier cases have replied: the
  // remembered name doesn't outlast one GETCOMM call.
  for (const Case& c : cases) {
    t.dir().Write("MAIL/COMMENT.RAF", EncodeComment(Note("BOB", "ANN", "hi")));
    t.dir().Write("MAIL/COMMENT.IX", Entry("BOB", 1));
    bool edits = *c.to != 0;
    // Editor keys are typed only where the editor opens; otherwise they would be read as answers
    // to the reader's own prompt.
    t.console().Type(std::string("R\r") + c.choice + (edits ? "reply\r\rS\r" : "") + "Q\r");
    // The search name is shorter than the addressee BOB, so choice 2 can be seen to use the name
    // given to GETCOMM and not the comment's To field.
    std::string out = t.Run("GETCOMM 'BO'");
    EXPECT_NE(out.find("1) ANN     \r\n2) BO\r\n3) New Category or User Name...\r\n"
                       "4) System Operator\r\n5) Everyone\r\n"),
              std::string::npos);
    std::string raf = Raf();
    if (edits) {
      ASSERT_EQ(raf.size(), 2 * 768u) << c.choice;
      EXPECT_EQ(raf.substr(768, 20), Padded(c.to, 20)) << c.choice;
      EXPECT_EQ(Ix().substr(24), Entry(c.to, 2)) << c.choice;
      EXPECT_EQ(Count(out, "COMMENT # 1"), 2u) << "the same comment again";
      if (c.choice[0] == '1') {
        // The padded addressee is still found by substring.
        t.console().Type("q\r");
        EXPECT_NE(t.Run("GETCOMM 'ANN'").find("There are 1 Comment(s)"), std::string::npos);
      }
    } else {
      EXPECT_EQ(raf.size(), 768u) << c.choice;
    }
  }
}

TEST_F(CommentsTest, ReplyAboveFiveReusesTheEarlierAddresseeAndZeroIsNoComment) {
  Board({Note("BOB", "ANN", "hi")});
  // In order: a reply to SYSOP, a reply with choice 7 that reuses SYSOP, an empty choice, the
  // choice x, and Q.
  t.console().Type("R\r4\rone\r\rS\rR\r7\rtwo\r\rS\rR\r\rR\rx\rQ\r");
  std::string out = t.Run("GETCOMM 'BOB'");
  std::string raf = Raf();
  ASSERT_EQ(raf.size(), 3 * 768u);
  EXPECT_EQ(raf.substr(2 * 768, 25), Padded("SYSOP", 20) + "two  ");
  EXPECT_EQ(Count(out, " ...NO COMMENT!"), 2u);  // empty and non-numeric answers
}

TEST_F(CommentsTest, EditorLineEnds) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;  // the saved lines, blanks trimmed
  } cases[] = {
      {"empty third line saves two", "one\rtwo\r\rS\r", {"one", "two"}},
      {"nine lines at most",
       "1\r2\r3\r4\r5\r6\r7\r8\r9\rS\r",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"backspace", "abx\bc\r\rS\r", {"abc"}},
      {"esc ends the input", "one\rtw\x1bS\r", {"one", "tw"}},
      {"control keys are ignored", "a\x01\tb\r\rS\r", {"ab"}},
      {"a blank past 60 wraps",
       std::string(61, 'x') + " next\r\rS\r",
       {std::string(61, 'x'), "next"}},
      {"a blank at 60 does not", std::string(59, 'y') + " z\r\rS\r", {std::string(59, 'y') + " z"}},
  };
  // Removing the comment file makes each case's comment record 1, the one decoded below. The index
  // is left to grow, which doesn't matter as it isn't read here.
  for (const Case& c : cases) {
    std::filesystem::remove(t.dir().File("MAIL/COMMENT.RAF"));
    t.console().Type(c.keys);
    t.Run("EDITCOMM 'X'");
    Comment saved = DecodeComment(Raf());
    // All nine lines are compared, so lines the case doesn't list must be 78 blanks. In the wrap
    // case the blank that causes the wrap must not start the next line.
    for (size_t i = 0; i < 9; ++i) {
      std::string want = i < c.lines.size() ? c.lines[i] : "";
      EXPECT_EQ(saved.lines[i], Padded(want, 78)) << c.name << " line " << i + 1;
    }
  }
}

TEST_F(CommentsTest, EditorMenuEditsALineWithTheLongerWrap) {
  // 75 characters with a blank after column 60: first entry would wrap this, but editing a single
  // line keeps it whole.
  std::string long_line = std::string(70, 'w') + " more";
  // After the first input, 2 replaces line two, 1 with an empty line changes nothing, and xyz is
  // no valid answer and leaves the text alone before S saves.
  t.console().Type("one\rtwo\r\r2\r" + long_line + "\r1\r\rxyz\rS\r");
  std::string out = t.Run("EDITCOMM 'X'");
  Comment saved = DecodeComment(Raf());
  EXPECT_EQ(saved.lines[0], Padded("one", 78));  // an empty edit puts it back
  EXPECT_EQ(saved.lines[1], Padded(long_line, 78));
  EXPECT_NE(out.find("2: two\r\n"), std::string::npos);  // the old line, shown first
  EXPECT_NE(out.find("(S)ave (A)bort or enter line number (1-9) to edit --> "), std::string::npos);
  EXPECT_NE(out.find("9: \r\n"), std::string::npos);  // all nine shown after an edit

  t.console().Type("gone\r\rA\r");
  EXPECT_NE(t.Run("EDITCOMM 'X'").find("** ABORTED **"), std::string::npos);
  // Still the single record saved above: aborting appends nothing.
  EXPECT_EQ(Raf().size(), 768u);

  // A negative line number ends the call with error 9, where xyz above merely led to another
  // prompt.
  t.console().Type("a\r\r-1\r");
  EXPECT_EQ(t.RunError("EDITCOMM 'X'"), 9);
}

TEST_F(CommentsTest, PlusPlusInALineEndsTheCall) {
  t.console().Type("C++ is fine\r\rS\r");
  EXPECT_EQ(t.RunError("EDITCOMM 'X'"), 1);
  // The file is absent altogether, so the call ended before anything was written.
  EXPECT_FALSE(t.dir().Exists("MAIL/COMMENT.RAF"));
}

TEST_F(CommentsTest, CallerTextIsShownAsItIsAndNeverRun) {
  host().output.terminal_mode = 0;
  // The text mixes a closing quote, statements after colons and macro forms. If it were expanded,
  // @CHR(65) would not appear literally in the output.
  Board({Note("BOB", "x':LOGO", "it's: ':LOGOUT:PRINT '^R<NAME>@CHR(65)")});
  // Exactly eight characters, so the name fills From without padding or cutting and compares equal
  // below.
  host().session.entries[1] = "x':PRINT";
  t.console().Type("R\r1\rx\r\rS\rQ\r");
  std::string out = t.Run("GETCOMM 'BOB'");
  EXPECT_NE(out.find("it's: ':LOGOUT:PRINT '^R<NAME>@CHR(65)"), std::string::npos);
  EXPECT_NE(out.find("x':LOGO"), std::string::npos);
  EXPECT_EQ(Raf().substr(768, 20), Padded("x':LOGO", 20));
  EXPECT_EQ(DecodeComment(Raf().substr(768)).from, "x':PRINT");
}

TEST_F(CommentsTest, CommentNumbersBeyondSixteenBitsReadBack) {
  // A sparse board of 40000 comments, the last one addressed to BOB.
  Comment c = Note("BOB", "ANN", "far away");
  {
    std::string path = t.dir().File("MAIL/COMMENT.RAF");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Record n starts at (n - 1) * 768, so record 40000 starts at byte 30,719,232. Writing there
    // leaves a gap that reads as zeros, without storing 39999 comments.
    std::fseek(f, 39999L * 768, SEEK_SET);
    std::string r = EncodeComment(c);
    std::fwrite(r.data(), 1, r.size(), f);
    // Closing flushes the record; the reader opens the file by itself and would otherwise not be
    // sure to see it.
    std::fclose(f);
  }
  t.dir().Write("MAIL/COMMENT.IX", Entry("BOB", 40000) + Entry("BOB", 50000));
  t.console().Type("\r\r");
  std::string out = t.Run("GETCOMM 'BOB'");
  EXPECT_NE(out.find("far away"), std::string::npos);
  // An entry past the end of the comment file shows an empty comment.
  EXPECT_NE(out.find("COMMENT # 2"), std::string::npos);
}

// Hosts saving at the same moment, each with its own open files: every
// comment is there once and every entry points at its own.
TEST(CommentSharingTest, HostsSavingAtOnceLoseNothing) {
  test::TempDir shared;
  constexpr int kHosts = 6, kEach = 40;
  std::vector<std::unique_ptr<test::TestHost>> hosts;
  for (int h = 0; h < kHosts; ++h) {
    hosts.push_back(std::make_unique<test::TestHost>());
    // Drive C: of every host is the one shared directory.
    hosts.back()->host().drives =
        DriveMap(shared.path(), [](const std::string&) { return std::string(); });
    // The root of the drive, so all hosts use COMMENT.RAF and COMMENT.IX directly in the shared
    // directory.
    hosts.back()->host().config.mail_directory = "\\";
  }
  std::vector<std::thread> writers;
  for (int h = 0; h < kHosts; ++h)
    writers.emplace_back([&, h] {
      for (int i = 0; i < kEach; ++i) {
        std::string tag = std::to_string(h) + "-" + std::to_string(i);
        Comment c = Note("TO" + tag, "N" + std::to_string(h), tag);
        // An exception leaving a thread's function would end the whole test program, so a RunError
        // is turned into a test failure here.
        try {
          SaveComment(hosts[size_t(h)]->host(), c);
        } catch (const RunError& e) {
          ADD_FAILURE() << "error " << e.code << " at " << e.site;
          return;
        }
      }
    });
  // All writers must be finished before the files are read and their sizes compared.
  for (auto& w : writers) w.join();
  std::string raf = shared.Read("COMMENT.RAF"), ix = shared.Read("COMMENT.IX");
  // 6 * 40 = 240 comments, so 184,320 bytes here and 5,760 in the index. A save that overwrote
  // another would leave the file short.
  ASSERT_EQ(raf.size(), size_t(kHosts * kEach) * 768);
  ASSERT_EQ(ix.size(), size_t(kHosts * kEach) * 24);
  std::set<std::string> seen;
  for (size_t e = 0; e < ix.size() / 24; ++e) {
    std::string to = ix.substr(e * 24, 20);
    uint32_t record = GetUint32(ix.data() + e * 24 + 20);
    // The range is asserted before the number is used: 0 would make record - 1 wrap round to a
    // huge offset.
    ASSERT_GE(record, 1u);
    ASSERT_LE(record, uint32_t(kHosts * kEach));
    Comment c = DecodeComment(std::string_view(raf).substr((record - 1) * 768, 768));
    EXPECT_EQ(c.to, to);
    EXPECT_EQ(c.to, Padded("TO" + c.lines[0].substr(0, c.lines[0].find(' ')), 20));
    EXPECT_TRUE(seen.insert(to).second) << to << " twice";
  }
  // With exactly 240 entries and no name twice, 240 names mean that every save is there. The order
  // between hosts is left open.
  EXPECT_EQ(seen.size(), size_t(kHosts * kEach));
}

}  // namespace
}  // namespace vortan
