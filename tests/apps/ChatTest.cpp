// The chat: joining and the chat file byte for byte, others' messages on
// the poll, composing keys and slash commands, leaving on every way out,
// and the slot locks that tell a live chatter from a dead node's name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/Chat.h"
#include "host/Host.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "support/Fakes.h"
#include "support/TextFiles.h"

namespace vortan {
namespace {

std::string Padded(const std::string& s, size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

using test::Count;

ChatRecord Message(const std::string& name, const std::string& marks,
                   const std::vector<std::string>& lines) {
  ChatRecord r = FreeChatRecord();
  r.name = name;
  r.marks = marks;
  for (size_t i = 0; i < lines.size(); ++i) r.lines[i] = lines[i];
  return r;
}

// What another node does at the chatter's first poll: set by a test, run
// through the message hook the chat calls on every poll.
std::string g_chat_path;
std::vector<std::pair<int, ChatRecord>> g_posts;
int g_polls = 0;
bool OtherNodePosts(Host&) {
  ++g_polls;
  if (g_polls == 1) {
    auto f = File::Open(g_chat_path, FileMode::kRandom, kChatRecordLength);
    for (auto& [record, r] : g_posts) f->WriteAt(int64_t(record - 1) * 768, EncodeChatRecord(r));
  }
  return false;
}

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host().session.entries[1] = "ANN";
    host().input.deliver_messages = OtherNodePosts;
    g_chat_path = t.dir().File("CHAT.RAF");
    g_posts.clear();
    g_polls = 0;
  }
  Host& host() { return t.host(); }
  std::string File() { return t.dir().Read("CHAT.RAF"); }
  ChatRecord Record(int k) {
    return DecodeChatRecord(std::string_view(File()).substr(size_t(k - 1) * 768, 768));
  }
  void Board(const std::vector<ChatRecord>& records) {
    std::string bytes;
    for (const ChatRecord& r : records) bytes += EncodeChatRecord(r);
    t.dir().Write("CHAT.RAF", bytes);
  }
  void FreeBoard() { Board(std::vector<ChatRecord>(7, FreeChatRecord())); }
  // Chats with `keys` until they run out (the slot is freed then).
  std::string ChatWith(const std::string& keys) {
    t.console().TakeOutput();
    t.console().Type(keys);
    try {
      t.Run("CHAT 'ANN'");
      ADD_FAILURE() << "the chat ended before its keys";
    } catch (const InputEnded&) {
    }
    return t.console().TakeOutput();
  }
  // Another node in slot k: it holds the slot's reserved bytes.
  std::unique_ptr<vortan::File> Hold(int k) {
    auto f = File::Open(g_chat_path, FileMode::kRandom, kChatRecordLength);
    EXPECT_TRUE(f->TryLock(LockKind::kExclusive, int64_t(k - 1) * 768 + 722, 18));
    return f;
  }
  test::TestHost t;
};

TEST_F(ChatTest, FirstChatterMakesTheFileAndLeavesItsFarewell) {
  t.console().Type("/q\r");
  std::string out = t.Run("CHAT 'ANNIE'");
  EXPECT_EQ(
      out.rfind(
          "\r\n\r\nYou are now in CHAT mode.  Type /? for help.\r\n\r\nMaking Chat file...\r\n", 0),
      0u);
  EXPECT_NE(out.find("Done...\r\n\r\nYou are in chat slot #1\r\n"), std::string::npos);
  std::string f = File();
  ASSERT_EQ(f.size(), 7 * 768u);
  // Slot 1 holds the farewell under the caller's name, then was freed.
  ChatRecord one = Record(1);
  EXPECT_EQ(one.marks, Padded(" 23456", 20));
  EXPECT_EQ(one.lines[0], Padded("ANN has exited CHAT", 78));
  EXPECT_EQ(one.lines[1], Padded(".", 78));
  EXPECT_EQ(one.time, "12:00:00  ");
  EXPECT_EQ(one.date, "12-22-2026");
  EXPECT_EQ(one.name, "NONE    ");
  EXPECT_EQ(f.substr(722, 18), std::string(18, ' '));  // the reserved bytes stay blank
  for (int k = 2; k <= 7; ++k) {
    EXPECT_EQ(f.substr(size_t(k - 1) * 768, 768), EncodeChatRecord(FreeChatRecord())) << k;
    EXPECT_EQ(Record(k).name, "NONE    ");
  }
}

TEST_F(ChatTest, JoinAnnouncesTheNewcomerAndShowsNoOldMessages) {
  Board({Message("BOB", " 23456", {"old news"}), FreeChatRecord(), FreeChatRecord(),
         FreeChatRecord(), FreeChatRecord(), FreeChatRecord(), FreeChatRecord()});
  auto bob = Hold(1);
  t.console().TypeAt(host().clock.Monotonic() + 5, "/q\r");
  std::string out = t.Run("CHAT 'ANN'");
  EXPECT_NE(out.find("You are in chat slot #2\r\n"), std::string::npos);
  EXPECT_EQ(out.find("old news"), std::string::npos);
  EXPECT_EQ(Record(1).marks, Padded("  3456", 20));  // seen on joining
  // The newcomer's own record, before the farewell replaced it, went to the
  // others with every mark but its own.
  EXPECT_EQ(Record(2).marks, Padded("1 3456", 20));
}

TEST_F(ChatTest, PollShowsOthersLinesInTheirColoursOnce) {
  host().output.terminal_mode = 0;
  FreeBoard();
  auto bob = Hold(3), cy = Hold(5);
  // After the join, at the first poll, BOB (slot 3) and CY (slot 5) post.
  g_posts = {{3, Message("BOB", "12 456", {"hello", "k", ".", "it's: @CHR(65)^R", "", "  "})},
             {5, Message("CY", "1234 6", {"from cy"})},
             {6, Message("OLD", " 2345 ", {"not for me"})}};
  t.console().TypeAt(host().clock.Monotonic() + 9, "/q\r");
  std::string out = t.Run("CHAT 'ANN'");
  EXPECT_NE(out.find("You are in chat slot #1"), std::string::npos);
  EXPECT_EQ(Count(out, "\x1b[1m\x1b[33mBOB     ->hello\x1b[0m\r\n"), 1u) << out;
  EXPECT_EQ(Count(out, "\x1b[1m\x1b[33mBOB     ->it's: @CHR(65)^R\x1b[0m\r\n"), 1u);
  EXPECT_EQ(Count(out, "\x1b[1m\x1b[36mCY      ->from cy\x1b[0m\r\n"), 1u);
  EXPECT_EQ(Count(out, "->") - Count(out, "-->"), 3u)
      << "one-character lines and others' marks are not shown";
  EXPECT_EQ(Record(3).marks, Padded(" 2 456", 20));
  EXPECT_EQ(Record(5).marks, Padded(" 234 6", 20));
  EXPECT_GE(g_polls, 3);
}

TEST_F(ChatTest, ComposingKeys) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;  // the last message posted
    std::string echo;                // part of what the chatter saw
  } cases[] = {
      {"enter ends the message", "hello there\r", {"hello there"}, " --> hello there\r\n"},
      {"backspace, esc and ctrl-u",
       "abx\bc\x1bxyz\x15"
       "de\r",
       {"de"},
       "abx\b \bc\b \b\b \b"},
      {"tab recalls the last long line", "first line\r\t\t\tX\r", {"firX"}, " --> firX\r\n"},
      {"a short line is not recalled", "abc\r\t\t\r", {""}, ""},
      {"a blank past 65 continues the message",
       std::string(66, 'a') + " bbb\r",
       {std::string(66, 'a'), "bbb"},
       std::string(66, 'a') + "\r\n --> bbb\r\n"},
      {"a blank at 65 does not", std::string(65, 'c') + " d\r", {std::string(65, 'c') + " d"}, ""},
      {"nine lines at most",
       [] {
         std::string k;
         for (int i = 1; i <= 10; ++i) k += std::string(66, char('a' + i)) + " ";
         return k + "\r";
       }(),
       {std::string(66, 'k'), ""},
       ""},
      {"control keys are ignored", "a\x01\x02z\r", {"az"}, ""},
      {"ctrl-g pages", "p\x07q\r", {"pq"}, "p*Page!*\b\b\b\b\b\b\bq"},
      {"a lone slash is a line", "/\r", {"/"}, ""},
      {"an unknown command sends nothing", "/x\r", {"ANN has entered CHAT"}, " --> /x\r\n"},
  };
  for (const Case& c : cases) {
    FreeBoard();
    std::string out = ChatWith(c.keys);
    EXPECT_NE(out.find(c.echo), std::string::npos) << c.name << "\n" << out;
    ChatRecord r = Record(1);
    for (size_t i = 0; i < 9; ++i) {
      // The nine-line case wrapped into a second message: its tenth line.
      std::string want = i < c.lines.size() ? c.lines[i] : ".";
      EXPECT_EQ(r.lines[i], Padded(want, 78)) << c.name << " line " << i + 1;
    }
    EXPECT_EQ(r.name, "NONE    ") << c.name << ": the slot is freed when the keys end";
  }
}

TEST_F(ChatTest, SlashCommands) {
  host().output.terminal_mode = -1;
  auto bob = Hold(2);
  std::vector<ChatRecord> records(7, FreeChatRecord());
  records[1].name = "BOB";
  Board(records);
  std::string out = ChatWith("/h\r/W\r");
  EXPECT_NE(out.find("Slash (/) commands:\r\n/? or /H = Help\r\n      /Q = Quit Chat\r\n"
                     "      /W = Who's online\r\n      /N = Nothing\r\n"),
            std::string::npos);
  EXPECT_NE(out.find(" 1:ANN     \r\n 2:BOB     \r\n 3:NONE    \r\n 4:NONE    \r\n"
                     " 5:NONE    \r\n 6:NONE    \r\n"),
            std::string::npos)
      << out;
  // /K starts the file afresh, as on first use.
  out = ChatWith("/k\r");
  EXPECT_NE(out.find("You are in chat slot #1\r\n --> /k\r\nMaking Chat file...\r\nDone...\r\n"),
            std::string::npos);
  EXPECT_EQ(Record(2).name, "NONE    ");
}

TEST_F(ChatTest, CtrlCAndPlusPlusEndTheCallAndFreeTheSlot) {
  struct Case {
    const char* keys;
    const char* echo;
  } cases[] = {{"abc\x03", "abc\b!\b\b!\b\b!\b\r\n"}, {"C++", " --> C++"}, {"x\rmore\x03", ""}};
  for (const Case& c : cases) {
    FreeBoard();
    t.console().Type(c.keys);
    int code = 0;
    std::string out;
    try {
      out = t.Run("CHAT 'ANN'");
    } catch (const RunError& e) {
      code = e.code;
      out = t.console().TakeOutput();
    }
    EXPECT_EQ(code, 1) << c.keys;
    EXPECT_NE(out.find(c.echo), std::string::npos) << c.keys << "\n" << out;
    EXPECT_EQ(Record(1).name, "NONE    ") << c.keys;
    // Nobody holds the slot any more.
    auto f = File::Open(g_chat_path, FileMode::kRandom, kChatRecordLength);
    EXPECT_FALSE(f->LockedElsewhere(722, 18)) << c.keys;
  }
}

TEST_F(ChatTest, PastTheSessionDeadlineTheCallEndsAndTheSlotIsFreed) {
  FreeBoard();
  host().session_state.deadline = host().clock.SecondsOfDay() + 1;
  t.console().ended_when_empty = false;  // a caller who types nothing
  EXPECT_EQ(t.RunError("CHAT 'ANN'"), 1);
  const std::string& out = t.console().output;
  EXPECT_LT(out.find('\a'), out.find("SORRY.  Your time limit has been exceeded"));
  EXPECT_EQ(Record(1).name, "NONE    ");
}

TEST_F(ChatTest, SlotsGoToTheFirstThatNoNodeHolds) {
  // A dead node's name in slot 1, a node leaving (NONE, still held) in 2.
  std::vector<ChatRecord> records(7, FreeChatRecord());
  records[0].name = "DEAD";
  Board(records);
  auto leaving = Hold(2);
  std::string out = ChatWith("/w\r");
  EXPECT_NE(out.find("You are in chat slot #1"), std::string::npos);
  records[0].name = "DEAD";
  Board(records);
  auto one = Hold(1);
  EXPECT_NE(ChatWith("").find("You are in chat slot #3"), std::string::npos);

  // Six held slots: the seventh chatter is refused and the file untouched.
  std::vector<std::unique_ptr<vortan::File>> nodes;
  for (int k = 3; k <= 6; ++k) nodes.push_back(Hold(k));
  std::string before = File();
  t.console().Type("PRINT 'back'\r");
  out = t.Run("CHAT 'ANN'");
  EXPECT_NE(out.find("\r\nToo many CHATs in session...\r\n"), std::string::npos);
  EXPECT_EQ(File(), before);
}

TEST_F(ChatTest, APostWaitsUntilEveryoneStillThereHasSeenTheLast) {
  struct Case {
    bool slot_two_live;
    double at_least, at_most;  // seconds between the two posts
  } cases[] = {
      {false, 0, 1},
      // Slot 2 never looks: the entry and then the first message each wait
      // their limit.
      {true, 59, 63},
  };
  for (const Case& c : cases) {
    FreeBoard();
    std::unique_ptr<vortan::File> two;
    if (c.slot_two_live) two = Hold(2);
    double start = host().clock.Monotonic();
    ChatWith("one\rtwo\r");
    double took = host().clock.Monotonic() - start;
    EXPECT_GE(took, c.at_least) << c.slot_two_live;
    EXPECT_LE(took, c.at_most) << c.slot_two_live;
    EXPECT_EQ(Record(1).lines[0], Padded("two", 78));
  }
}

// The farewell stays in the freed slot, where it would show under "NONE":
// the leaver stays until the others have seen it, but not for ever.
TEST_F(ChatTest, LeavingWaitsForTheOthersToSeeTheFarewell) {
  for (bool two_live : {false, true}) {
    FreeBoard();
    std::unique_ptr<vortan::File> two;
    if (two_live) two = Hold(2);
    t.console().Type("/q\r");
    double start = host().clock.Monotonic();
    t.Run("CHAT 'ANN'");
    double took = host().clock.Monotonic() - start;
    // Slot 2 never looks: the entry waits its limit, then the farewell its own.
    EXPECT_GE(took, two_live ? 35.0 : 0.0) << two_live;
    EXPECT_LE(took, two_live ? 37.0 : 1.0) << two_live;
    EXPECT_EQ(Record(1).name, "NONE    ");
  }
}

}  // namespace
}  // namespace vortan
