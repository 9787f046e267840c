// The comment board and the chat across real host processes: telnet
// callers on several nodes that share one mail directory and chat file,
// writers saving at the same moment, six chatters sending at once while a
// seventh is refused, a node killed in the chat whose slot is taken
// again, and the demo board's comment board and chat room on two nodes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/Chat.h"
#include "apps/Comments.h"
#include "platform/ByteLayout.h"
#include "platform/ShadowScreen.h"
#include "support/Fakes.h"
#include "support/TelnetNode.h"
#include "support/TextFiles.h"

namespace vortan {
namespace {

const char* kConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

const char* kLibFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// One node serving COM1 on a loopback port. Its clocks and waits run
// `speed` times faster (libfaketime), so the modem's start-up pauses and
// the chat's 2-second polls pass quickly; the pid is the host's own, for
// SIGKILL.
class HostNode {
 public:
  HostNode(const test::TempDir& dir, int port, int speed = 10) {
    bool fast = speed > 1 && ::access(kLibFaketime, R_OK) == 0;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.path().c_str()) != 0) _exit(127);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      int log = ::open("host.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::setenv("VORTAN_COM1", ("tcp:127.0.0.1:" + std::to_string(port)).c_str(), 1);
      ::setenv("HOSTNODE", "NODE", 1);
      if (fast) {
        ::setenv("LD_PRELOAD", kLibFaketime, 1);
        ::setenv("FAKETIME", ("+0 x" + std::to_string(speed)).c_str(), 1);
        // The preload comes before the sanitizer's runtime; the run's own
        // sanitizer options stay.
        const char* asan = ::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS",
                 (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      }
      ::execl(VORTAN_BINARY, VORTAN_BINARY, "COM1:", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~HostNode() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  HostNode(const HostNode&) = delete;
  HostNode& operator=(const HostNode&) = delete;
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// What a caller's terminal shows: the bytes without telnet negotiation.
std::string WithoutTelnet(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c != 255) {
      out += s[i];
    } else if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 255) {
      out += s[++i];
    } else if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 251) {
      i += 2;
    } else {
      i += 1;
    }
  }
  return out;
}

using test::Count;

const char* kChatProgram =
    "INPUT 'Name? ' N\r\nGLOBAL 1 N\r\nCHAT N\r\nPRINT 'left chat'\r\nLOGOUT\r\n";

// A caller on `port` once the node has sent `text`. A call cut off before
// the node said a word is dialled again, as a caller would: a node that is
// still starting may drop a call that reached it too early.
std::unique_ptr<test::Caller> Dial(int port, const std::string& text) {
  std::unique_ptr<test::Caller> c;
  for (int attempt = 0; attempt < 3; ++attempt) {
    c = std::make_unique<test::Caller>();
    if (!c->Connect(port, 30) || c->WaitFor(text, 30) || !c->received().empty() ||
        !c->WaitClosed(0))
      break;
    std::fprintf(stderr, "port %d cut the call off unanswered: dialling again\n", port);
  }
  return c;
}

// A caller on `port` who gives `name` and is in the chat (or refused).
bool JoinChat(std::unique_ptr<test::Caller>& c, int port, const std::string& name) {
  c = Dial(port, "Name? ");
  if (c->received().find("Name? ") == std::string::npos) return false;
  c->Send(name + "\r");
  return c->WaitFor("You are in chat slot #", 30) ||
         c->received().find("Too many CHATs") != std::string::npos;
}

TEST(BoardNodesTest, ThreeCallersChatInTheirColours) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", kChatProgram);
  std::vector<int> ports = test::FreePorts(3);
  std::vector<std::unique_ptr<HostNode>> nodes;
  for (int p : ports) nodes.push_back(std::make_unique<HostNode>(d, p));
  std::unique_ptr<test::Caller> ann, bob, cy;
  ASSERT_TRUE(JoinChat(ann, ports[0], "ANN")) << ann->received();
  ASSERT_TRUE(ann->WaitFor("slot #1\r\n", 5));
  ASSERT_TRUE(JoinChat(bob, ports[1], "BOB")) << bob->received();
  ASSERT_TRUE(JoinChat(cy, ports[2], "CY")) << cy->received();
  // The newcomers are announced in their own colours.
  ASSERT_TRUE(ann->WaitFor("CY      ->CY has entered CHAT", 10)) << ann->received();
  EXPECT_NE(ann->received().find("BOB     ->BOB has entered CHAT"), std::string::npos);
  ann->Send("hello, it's: ann\r");
  ASSERT_TRUE(bob->WaitFor("ANN     ->hello, it's: ann", 10)) << bob->received();
  ASSERT_TRUE(cy->WaitFor("ANN     ->hello, it's: ann", 10)) << cy->received();
  bob->Send("hi ann\r");
  ASSERT_TRUE(cy->WaitFor("BOB     ->hi ann", 10));
  ASSERT_TRUE(ann->WaitFor("BOB     ->hi ann", 10));
  cy->Send("/w\r");
  ASSERT_TRUE(cy->WaitFor(" 6:NONE", 10)) << cy->received();

  ShadowScreen screen;
  screen.Feed(WithoutTelnet(cy->received()));
  std::map<std::string, int> rows;
  for (int r = 1; r <= 25; ++r) rows[screen.RowText(r)] = r;
  struct Want {
    std::string row;
    int foreground;  // the slot's colour
  } wants[] = {{"ANN     ->hello, it's: ann", 1},
               {"BOB     ->hi ann", 2},
               {" 1:ANN", 1},
               {" 2:BOB", 2},
               {" 3:CY", 3},
               {" 4:NONE", 7}};
  for (const Want& w : wants) {
    ASSERT_TRUE(rows.count(w.row)) << w.row << " is not on the screen";
    ShadowScreen::Cell cell = screen.CellAt(rows[w.row], 2);
    EXPECT_EQ(cell.foreground, w.foreground) << w.row;
    EXPECT_TRUE(cell.bold) << w.row;
  }
  // Nobody sees their own lines come back.
  EXPECT_EQ(Count(ann->received(), "ANN     ->hello"), 0u);
  EXPECT_EQ(Count(bob->received(), "ANN     ->hello"), 1u);
  for (auto* c : {&ann, &bob, &cy}) {
    (*c)->Send("/q\r");
    EXPECT_TRUE((*c)->WaitFor("left chat", 10));
  }
  // Every slot is free again.
  std::string file = d.Read("CHAT.RAF");
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(file.substr(size_t(k - 1) * 768 + 760, 4), "NONE") << k;
}

// Six chatters each send `messages` numbered lines at once while a
// seventh is refused; afterwards each has seen every other's lines once.
// VORTAN_CHAT_MESSAGES sets the number for a longer run by hand
// (bench/board_nodes.sh).
TEST(BoardNodesTest, SixChattersAtOnceLoseNothing) {
  const char* env = ::getenv("VORTAN_CHAT_MESSAGES");
  const int messages = env ? std::atoi(env) : 10;
  constexpr int kChatters = 6;
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", kChatProgram);
  std::vector<int> ports = test::FreePorts(kChatters + 1);
  std::vector<std::unique_ptr<HostNode>> nodes;
  for (int p : ports) nodes.push_back(std::make_unique<HostNode>(d, p, 10));
  std::vector<std::unique_ptr<test::Caller>> callers;
  for (int k = 0; k < kChatters; ++k) {
    callers.emplace_back();
    ASSERT_TRUE(JoinChat(callers.back(), ports[size_t(k)], "C" + std::to_string(k + 1)))
        << callers.back()->received();
  }
  std::unique_ptr<test::Caller> seventh;
  ASSERT_TRUE(JoinChat(seventh, ports[kChatters], "C7"));
  EXPECT_TRUE(seventh->WaitFor("\r\nToo many CHATs in session...\r\nleft chat", 10))
      << seventh->received();

  // Everyone in: each types all its lines at once.
  for (int k = 0; k < kChatters; ++k) {
    std::string keys;
    for (int i = 1; i <= messages; ++i)
      keys += "m" + std::to_string(k + 1) + "-" + std::to_string(i) + "\r";
    callers[size_t(k)]->Send(keys);
  }
  // A message goes out once every other chatter has taken in the last one:
  // a few polls each, however many there are.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20 + messages);
  std::vector<std::thread> readers;
  for (int k = 0; k < kChatters; ++k)
    readers.emplace_back([&, k] {
      // The last line of every other chatter, or give up.
      for (int j = 0; j < kChatters; ++j) {
        double left =
            std::chrono::duration<double>(give_up - std::chrono::steady_clock::now()).count();
        if (j != k)
          callers[size_t(k)]->WaitFor(
              "->m" + std::to_string(j + 1) + "-" + std::to_string(messages) + "\x1b", left);
      }
    });
  for (auto& r : readers) r.join();

  long sent = long(kChatters) * messages, seen = 0, lost = 0, duplicated = 0, own = 0;
  const std::regex line("->m([0-9]+)-([0-9]+)\x1b");
  for (int k = 0; k < kChatters; ++k) {
    std::map<std::pair<int, int>, int> got;
    const std::string text = callers[size_t(k)]->received();
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
      ++got[{std::stoi((*it)[1]), std::stoi((*it)[2])}];
    for (int j = 1; j <= kChatters; ++j)
      for (int i = 1; i <= messages; ++i) {
        int n = got.count({j, i}) ? got[{j, i}] : 0;
        if (j == k + 1) {
          own += n;
          continue;
        }
        seen += n > 0;
        lost += n == 0;
        duplicated += n > 1 ? n - 1 : 0;
      }
  }
  std::printf("chat: %d chatters sent %ld lines; seen %ld of %ld, lost %ld, duplicated %ld\n",
              kChatters, sent, seen, sent * (kChatters - 1), lost, duplicated);
  EXPECT_EQ(seen, sent * (kChatters - 1));
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_EQ(own, 0) << "a chatter's own lines never come back";
  for (auto& c : callers) c->Send("/q\r");
  for (auto& c : callers) EXPECT_TRUE(c->WaitFor("left chat", 30)) << c->received().substr(0, 200);
}

TEST(BoardNodesTest, ANodeKilledInTheChatLeavesItsSlotToTheNext) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", kChatProgram);
  std::vector<int> ports = test::FreePorts(3);
  HostNode one(d, ports[0]), two(d, ports[1]), three(d, ports[2]);
  std::unique_ptr<test::Caller> ann, bob, cy;
  ASSERT_TRUE(JoinChat(ann, ports[0], "ANN")) << ann->received() << d.Read("host.log");
  ASSERT_TRUE(ann->WaitFor("slot #1\r\n", 5));
  ASSERT_TRUE(JoinChat(bob, ports[1], "BOB")) << bob->received() << d.Read("host.log");
  ASSERT_TRUE(bob->WaitFor("slot #2\r\n", 5));
  one.Kill();
  EXPECT_TRUE(ann->WaitClosed(10));
  // The dead node's name is still in slot 1, but nobody holds the slot.
  EXPECT_EQ(d.Read("CHAT.RAF").substr(760, 3), "ANN");
  ASSERT_TRUE(JoinChat(cy, ports[2], "CY"));
  EXPECT_TRUE(cy->WaitFor("slot #1\r\n", 5)) << cy->received();
  bob->Send("/w\r");
  EXPECT_TRUE(bob->WaitFor(" 1:CY      \r\n", 10)) << bob->received();
  // BOB, still waiting for the dead node to read the last post, is not held
  // up: a node that is gone holds nothing.
  bob->Send("still here\r");
  EXPECT_TRUE(cy->WaitFor("BOB     ->still here", 10));
}

// The editor menu prompt ends in its colour codes.
const char* kMenuPrompt = "edit\x1b[36m --> \x1b[32m";

const char* kBoardProgram =
    "INPUT 'Name? ' N\r\nGLOBAL 1 N\r\nINPUT 'Write to? ' T\r\n"
    "IF NOT SAME T '' : EDITCOMM T : ENDIF\r\nGETCOMM N\r\nPRINT 'board done'\r\nLOGOUT\r\n";

TEST(BoardNodesTest, ACommentWrittenOnOneNodeIsReadRepliedToAndKilledOnAnother) {
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  d.Write("MAIN.PRO", kBoardProgram);
  std::vector<int> ports = test::FreePorts(2);
  HostNode one(d, ports[0]), two(d, ports[1]);
  {
    auto ann = Dial(ports[0], "Name? ");
    ASSERT_NE(ann->received().find("Name? "), std::string::npos);
    ann->Send("ANN\r");
    ASSERT_TRUE(ann->WaitFor("Write to? ", 10));
    ann->Send("BOB\r");
    ASSERT_TRUE(ann->WaitFor("1: ", 10));
    ann->Send("Hi Bob':LOGOUT:PRINT 'x\r\r");
    ASSERT_TRUE(ann->WaitFor(kMenuPrompt, 10)) << ann->received();
    ann->Send("S\r");
    ASSERT_TRUE(ann->WaitFor("No mail posted for ANN\r\nboard done", 10)) << ann->received();
  }
  {
    auto bob = Dial(ports[1], "Name? ");
    ASSERT_NE(bob->received().find("Name? "), std::string::npos);
    bob->Send("BOB\r");
    ASSERT_TRUE(bob->WaitFor("Write to? ", 10));
    bob->Send("\r");
    ASSERT_TRUE(bob->WaitFor("(K)ill  --> ", 10)) << bob->received();
    std::string seen = WithoutTelnet(bob->received());
    EXPECT_NE(seen.find("Hi Bob':LOGOUT:PRINT 'x"), std::string::npos);
    EXPECT_EQ(seen.find("END RUN"), std::string::npos) << "the comment ran as a statement";
    bob->Send("R\r");
    ASSERT_TRUE(bob->WaitFor("Select --> ", 10));
    bob->Send("1\r");
    ASSERT_TRUE(bob->WaitFor("1: ", 10));
    bob->Send("Thanks Ann\r\r");
    ASSERT_TRUE(bob->WaitFor(kMenuPrompt, 10));
    bob->Send("S\r");
    ASSERT_TRUE(bob->WaitFor("** COMMENT SAVED **", 10));
    ASSERT_TRUE(bob->WaitFor("COMMENT #", 10));  // the same comment again
    bob->Send("K\r");
    ASSERT_TRUE(bob->WaitFor("board done", 10)) << bob->received();
  }
  {
    auto ann = Dial(ports[0], "Name? ");
    ASSERT_NE(ann->received().find("Name? "), std::string::npos);
    ann->Send("ANN\r");
    ASSERT_TRUE(ann->WaitFor("Write to? ", 10));
    ann->Send("\r");
    ASSERT_TRUE(ann->WaitFor("(K)ill  --> ", 10)) << ann->received();
    EXPECT_NE(ann->received().find("Thanks Ann"), std::string::npos);
    EXPECT_NE(ann->received().find("There are\x1b[31m 1 "), std::string::npos);
    ann->Send("Q\r");
    ASSERT_TRUE(ann->WaitFor("board done", 10));
  }
  std::string ix = d.Read("COMMENT.IX");
  EXPECT_EQ(ix, EncodeIndexEntry("KILLED", 1) + EncodeIndexEntry("ANN     ", 2));
  EXPECT_EQ(d.Read("COMMENT.RAF").size(), 2 * 768u);
}

// Twenty local hosts saving five comments each at the same moment.
// VORTAN_COMMENTS_EACH sets the number for a longer run by hand
// (bench/board_nodes.sh).
TEST(BoardNodesTest, TwentyWritersAtOnceKeepEveryComment) {
  constexpr int kWriters = 20;
  const char* env = ::getenv("VORTAN_COMMENTS_EACH");
  const int each = env ? std::atoi(env) : 5;
  test::TempDir d;
  d.Write("VORTAN.CFG", kConfig);
  std::vector<pid_t> pids;
  for (int w = 1; w <= kWriters; ++w) {
    std::string keys = "GLOBAL 1 'W" + std::to_string(w) + "'\r";
    for (int i = 1; i <= each; ++i) {
      std::string tag = std::to_string(w) + "-" + std::to_string(i);
      keys += "EDITCOMM 'TO" + tag + "'\rnote " + tag + "\r\rS\r";
    }
    std::string in = "keys" + std::to_string(w) + ".in";
    d.Write(in, keys);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(d.path().c_str()) != 0) _exit(127);
      int keys_fd = ::open(in.c_str(), O_RDONLY);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(keys_fd, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(VORTAN_BINARY, VORTAN_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (pid_t p : pids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string raf = d.Read("COMMENT.RAF"), ix = d.Read("COMMENT.IX");
  const long saved = long(kWriters) * each;
  const long records = long(raf.size() / 768), entries = long(ix.size() / 24);
  // Each entry must lead to a comment to the same addressee, written by the
  // writer its tag names, with the tag's own line.
  std::map<std::string, int> found;
  long misdirected = 0;
  for (long e = 0; e < entries; ++e) {
    uint32_t record = GetUint32(ix.data() + e * 24 + 20);
    std::string to = ix.substr(size_t(e) * 24, 20);
    if (record < 1 || long(record) > records) {
      ++misdirected;
      continue;
    }
    Comment c = DecodeComment(std::string_view(raf).substr((record - 1) * 768, 768));
    std::string tag = to.substr(2, to.find(' ') - 2);
    std::string line = "note " + tag, from = "W" + tag.substr(0, tag.find('-'));
    line.resize(78, ' ');
    from.resize(8, ' ');
    if (c.to != to || c.lines[0] != line || c.from != from) {
      ++misdirected;
      continue;
    }
    ++found[tag];
  }
  long missing = 0, twice = 0;
  for (int w = 1; w <= kWriters; ++w)
    for (int i = 1; i <= each; ++i) {
      auto it = found.find(std::to_string(w) + "-" + std::to_string(i));
      missing += it == found.end();
      twice += it != found.end() && it->second > 1 ? it->second - 1 : 0;
    }
  std::printf(
      "comments: %d writers saved %ld; the file holds %ld, the index %ld; missing %ld, twice "
      "%ld, misdirected %ld\n",
      kWriters, saved, records, entries, missing, twice, misdirected);
  EXPECT_EQ(raf.size(), size_t(saved) * 768);
  EXPECT_EQ(ix.size(), size_t(saved) * 24);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_EQ(misdirected, 0);
}

std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(VORTAN_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The row of a rendered screen that holds `text`, 0 when none does.
int RowWith(const ShadowScreen& screen, const std::string& text) {
  for (int r = ShadowScreen::kRows; r >= 1; --r)
    if (screen.RowText(r).find(text) != std::string::npos) return r;
  return 0;
}

// The demo board on two nodes: a caller leaves a comment on one through
// the GO name MAIL, a caller on the other reads it, and both meet in the
// chat room (GO name CHAT).
TEST(BoardNodesTest, TheDemoBoardsCommentsAndChatRoomReachAcrossNodes) {
  test::TempDir d;
  for (const char* name : {"VORTAN.CFG", "MAIN.PRO", "BULLETIN.TXT"}) d.Write(name, DemoFile(name));
  std::vector<int> ports = test::FreePorts(2);
  HostNode one(d, ports[0]), two(d, ports[1]);
  std::unique_ptr<test::Caller> ann, bob;
  auto sign_on = [](std::unique_ptr<test::Caller>& c, int port, const std::string& name) {
    c = Dial(port, "What is your name? ");
    if (c->received().find("What is your name? ") == std::string::npos) return false;
    c->Send(name + "\r");
    return c->WaitFor("CHAT: the chat room", 10) && c->WaitFor("Main menu", 10);
  };
  auto go = [](std::unique_ptr<test::Caller>& c, const std::string& where,
               const std::string& arrived) {
    c->Send("\x07");
    if (!c->WaitFor("GO:", 10)) return false;
    c->Send(where + "\r");
    return c->WaitFor(arrived, 10);
  };
  ASSERT_TRUE(sign_on(ann, ports[0], "ann")) << ann->received();
  ASSERT_TRUE(go(ann, "MAIL", "Comment board")) << ann->received();
  ann->Send("4");
  ASSERT_TRUE(ann->WaitFor("a caller's name): ", 10)) << ann->received();
  ann->Send("bob\r");
  ASSERT_TRUE(ann->WaitFor("1: ", 10));
  ann->Send("Hello Bob, it's: ann\r\r");
  ASSERT_TRUE(ann->WaitFor(kMenuPrompt, 10)) << ann->received();
  ann->Send("S\r");
  ASSERT_TRUE(ann->WaitFor("** COMMENT SAVED **", 10)) << ann->received();
  ASSERT_TRUE(ann->WaitFor("Press any key for the menu...", 10));

  ASSERT_TRUE(sign_on(bob, ports[1], "bob")) << bob->received();
  ASSERT_TRUE(go(bob, "MAIL", "Comment board")) << bob->received();
  bob->Send("1");
  ASSERT_TRUE(bob->WaitFor("(K)ill  --> ", 10)) << bob->received();
  {
    ShadowScreen screen;
    screen.Feed(WithoutTelnet(bob->received()));
    EXPECT_NE(RowWith(screen, "There are 1 Comment(s) posted for Bob"), 0);
    EXPECT_NE(RowWith(screen, "From Ann     To Bob "), 0);
    EXPECT_NE(RowWith(screen, "Hello Bob, it's: ann"), 0);
  }
  bob->Send("Q\r");
  ASSERT_TRUE(bob->WaitFor("Press any key for the menu...", 10));

  ann->Send(" ");
  ASSERT_TRUE(ann->WaitFor("Signed on as Ann.", 10));
  ASSERT_TRUE(go(ann, "CHAT", "You are in chat slot #1\r\n")) << ann->received();
  bob->Send(" ");
  ASSERT_TRUE(bob->WaitFor("Signed on as Bob.", 10));
  ASSERT_TRUE(go(bob, "CHAT", "You are in chat slot #2\r\n")) << bob->received();
  ASSERT_TRUE(ann->WaitFor("->Bob has entered CHAT", 10)) << ann->received();
  bob->Send("hi from node 2\r");
  ASSERT_TRUE(ann->WaitFor("->hi from node 2", 10)) << ann->received();
  {
    ShadowScreen screen;
    screen.Feed(WithoutTelnet(ann->received()));
    int row = RowWith(screen, "Bob     ->hi from node 2");
    ASSERT_NE(row, 0);
    EXPECT_EQ(screen.CellAt(row, 1).foreground, 2) << "slot 2 is green";
  }
  ann->Send("/q\r");
  ASSERT_TRUE(ann->WaitFor("Press any key for the menu...", 10)) << ann->received();
  // Under the leaver's name: the slot is freed only once the others saw it.
  EXPECT_TRUE(bob->WaitFor("Ann     ->Ann has exited CHAT", 10)) << bob->received();
  for (auto* c : {&ann, &bob})
    EXPECT_EQ((*c)->received().find("!ERROR"), std::string::npos) << (*c)->received();
}

}  // namespace
}  // namespace vortan
