// The command prompt belongs to the operator: a caller on line who would
// reach it (Cancel at the question, no MAIN.PRO, a connect statement of END)
// is logged out with a notice unless a script raised the privilege level.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "host/CallerLine.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Output.h"

namespace vortan {
namespace {

// A caller's line that types its keys, then hangs up once they are read.
class CallerPort final : public Port {
 public:
  CallerPort(test::FakeClock* clock, std::string keys, std::string* sent)
      : clock_(clock), keys_(std::move(keys)), sent_(sent) {}
  void Write(std::string_view bytes) override { sent_->append(bytes); }
  int Pending(int timeout_ms) override {
    if (keys_.empty() && timeout_ms > 0) clock_->Advance(timeout_ms / 1000.0);
    return int(keys_.size());
  }
  std::string Read(int count) override {
    std::string s = keys_.substr(0, size_t(count));
    keys_.erase(0, s.size());
    return s;
  }
  bool Carrier() override { return !keys_.empty(); }
  void Close() override {}
  bool Reopen(const std::string&) override { return true; }

 private:
  test::FakeClock* clock_;
  std::string keys_;
  std::string* sent_;
};

struct Session {
  std::string caller_saw;
  std::string local;
  const char* how;
};

// A caller on line runs `program` as T.PRO and types `keys`.
Session CallerRuns(test::TestHost& t, const std::string& program, const std::string& keys) {
  Host& h = t.host();
  h.config.system_prompt = "[prompt]";
  h.command_line = "COM1:";
  h.session_state.port_open_string = "COM1:2400,N,8,1";
  h.session_state.direct_rate = "9600";  // no modem to hang up
  t.dir().Write("T.PRO", program);
  t.console().ended_when_empty = false;  // an operator who types nothing
  Session s;
  OpenPort(h, std::make_unique<CallerPort>(&t.clock(), keys, &s.caller_saw));
  SetOnlineState(h, OnlineState::kCaller);
  RunStatement(h, "RUN 'T'");
  auto e = t.RunLoopUntilDone();
  s.local = e.output;
  s.how = e.how;
  return s;
}

TEST(CallerCommandModeTest, CancelGivesACallerNoPromptWithoutPrivilege) {
  struct Case {
    const char* program;
    bool prompt;  // the caller reaches the prompt and EXECUTE runs
  } cases[] = {
      {"GOTO NOWHERE\r\n", false},
      {"GOD 0\r\nGOTO NOWHERE\r\n", false},
      {"GOD -3\r\nGOTO NOWHERE\r\n", false},
      {"GOD 1\r\nGOTO NOWHERE\r\n", true},
      {"GOD 1\r\nEND\r\n", true},
      {"END\r\n", false},
  };
  for (const Case& c : cases) {
    test::TestHost t;
    bool asks = std::string(c.program).find("NOWHERE") != std::string::npos;
    Session s = CallerRuns(t, c.program, std::string(asks ? "C" : "") + "EXECUTE 'touch RAN'\r");
    EXPECT_STREQ(s.how, "restart") << c.program;
    EXPECT_EQ(t.dir().Exists("RAN"), c.prompt) << c.program << s.caller_saw;
    EXPECT_EQ(s.caller_saw.find("[prompt]") != std::string::npos, c.prompt) << c.program;
    if (c.prompt) continue;
    // The notice, then the normal end of the call, on both screens.
    for (const std::string* screen : {&s.caller_saw, &s.local}) {
      size_t notice = screen->find(std::string("\r\n") + kNoCommandModeNotice + "\r\n");
      EXPECT_NE(notice, std::string::npos) << c.program << *screen;
      EXPECT_NE(screen->find("END RUN: (1) Normal Exit", notice), std::string::npos) << *screen;
    }
  }
}

TEST(CallerCommandModeTest, TheOperatorsPromptIsUnchanged) {
  test::TestHost t;
  auto e = t.RunProgram({"GOTO NOWHERE"}, "CPRINT 'local ok'\r");
  EXPECT_EQ(e.output.find(kNoCommandModeNotice), std::string::npos);
  EXPECT_NE(e.output.find("C\r\nPRINT 'local ok'\r\nlocal ok\r\n"), std::string::npos) << e.output;
}

// The real executable on the virtual modem: with no MAIN.PRO, and with a
// MAIN.PRO that fails and a caller who answers C, the caller types a shell
// command, which must not run.
TEST(CallerCommandModeTest, ATelnetCallerCannotReachTheShell) {
  struct Case {
    const char* main;  // nullptr: none
    const char* ready;
    const char* answer;
  } cases[] = {
      {nullptr, "File Not Found.\r\n", ""},
      {"PRINT 'main'\r\nGOTO NOWHERE\r\n", "(R)etry, (C)ancel, (S)kip --> ", "C"},
  };
  std::vector<int> ports = test::FreePorts(std::size(cases));
  std::vector<std::string> failures(std::size(cases));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      const Case& c = cases[i];
      test::TempDir d;
      d.Write("VORTAN.CFG", test::kLineConfig);
      if (c.main) d.Write("MAIN.PRO", c.main);
      test::Child node(d.path(), {VORTAN_BINARY, "COM1:"},
                       {"VORTAN_COM1=tcp:127.0.0.1:" + std::to_string(ports[i])});
      test::Reader caller;
      std::string& f = failures[i];
      if (!caller.Connect(ports[i], 30) || !caller.WaitFor(c.ready, 30)) {
        f = "not served: " + caller.received();
        return;
      }
      caller.Send(std::string(c.answer) + "EXECUTE 'touch RAN'\r\n");
      if (!caller.WaitFor(kNoCommandModeNotice, 15) ||
          !caller.WaitFor("END RUN: (1) Normal Exit", 15))
        f = "no notice: " + caller.received();
      else if (!caller.WaitClosed(15))
        f = "the node did not hang up";
      else if (d.Exists("RAN"))
        f = "the shell command ran";
      else if (caller.received().find("\r\nOK\r\n") != std::string::npos)
        f = "the caller saw the system prompt";
    });
  }
  for (auto& t : threads) t.join();
  for (auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace vortan
