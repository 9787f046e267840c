// Key reading and the line input: the editing keys as key streams with the
// line and echo they give, the session-ending keys, the "/" and "GO "
// lines, and the three timers run against the fake clock.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

using namespace std::string_literals;

namespace vortan {
namespace {

class KeysTest : public ::testing::Test {
 protected:
  Host& host() { return t.host(); }
  test::FakeConsole& console() { return t.console(); }

  // Opens a caller's line; keys then come from it, and waits advance the
  // clock while the keyboard stays silent for ever.
  test::FakePort& GoOnline() {
    auto port = std::make_unique<test::FakePort>(&t.clock());
    test::FakePort* raw = port.get();
    OpenPort(host(), std::move(port));
    SetOnlineState(host(), OnlineState::kCaller);
    console().ended_when_empty = false;
    return *raw;
  }
  int Count(const char* counter) { return int(NumericValue(t.Variable(counter))); }

  int ReadLineError() {
    try {
      ReadLine(host());
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }

  test::TestHost t;
};

struct LineCase {
  const char* name;
  std::string keys;
  std::string line;
  std::string echo;
};

TEST_F(KeysTest, EditingKeysGiveTheLineAndTheEcho) {
  const std::string x65(65, 'x'), x66(66, 'x');
  const LineCase cases[] = {
      {"plain", "abc\r", "abc", "abc\r\n"},
      {"carets and at-signs echo as typed", "^B@CHR(7)<A>\r", "^B@CHR(7)<A>", "^B@CHR(7)<A>\r\n"},
      {"backspace", "ab\bc\r", "ac", "ab\b \bc\r\n"},
      {"backspace on an empty line sends nothing", "\b\bx\r", "x", "x\r\n"},
      {"escape erases the line",
       "abc\x1b"
       "d\r",
       "d", "abc\b \b\b \b\b \bd\r\n"},
      {"ctrl-u erases the line", "ab\x15z\r", "z", "ab\b \b\b \bz\r\n"},
      {"ctrl-p swallows the next enter", "ab\x10\rc\r", "abc", "ab\x1bPc\r\n"},
      {"control keys are ignored",
       "a\x01\x02\x0b\n\x0e\x1f"
       "b\r",
       "ab", "ab\r\n"},
      {"nul is ignored", "a\0b\r"s, "ab", "ab\r\n"},
      {"the parity bit is dropped", "\xc1\xe2\r", "Ab", "Ab\r\n"},
      {"code 128 stays", "\x80\r", "\x80", "\x80\r\n"},
      {"a parity enter ends the line", "a\x8d", "a", "a\r\n"},
      {"a blank after 65 characters is appended", x65 + " y\r", x65 + " y", x65 + " y\r\n"},
      {"a blank after 66 characters ends the line", x66 + " y", x66, x66 + "\r\n"},
      {"a long word keeps growing", x66 + "yy\r", x66 + "yy", x66 + "yy\r\n"},
      {"tab without a recall line does nothing", "\ta\r", "a", "a\r\n"},
      {"ctrl-g without a go prompt goes on",
       "a\x07"
       "b\r",
       "ab", "ab\r\n"},
  };
  for (const LineCase& c : cases) {
    test::TestHost fresh;
    fresh.host().input.go_prompt_hook = nullptr;  // the GO prompt is tested with the menus
    fresh.console().Type(c.keys);
    fresh.console().TakeOutput();
    EXPECT_EQ(ReadLine(fresh.host()), c.line) << c.name;
    EXPECT_EQ(fresh.console().TakeOutput(), c.echo) << c.name;
  }
}

TEST_F(KeysTest, TabRecallsTheLastLongLine) {
  console().Type(
      "hello world\r"
      "abc\r"
      "he\t\t\t\r"
      "\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  EXPECT_EQ(ReadLine(host()), "hello world");
  EXPECT_EQ(ReadLine(host()), "abc");  // three characters: not recalled
  console().TakeOutput();
  EXPECT_EQ(ReadLine(host()), "hello");
  EXPECT_EQ(console().TakeOutput(), "hello\r\n");
  EXPECT_EQ(ReadLine(host()), "hello");  // "hello" became the recall line
}

TEST_F(KeysTest, CtrlDTogglesTheTerminalMode) {
  console().Type(
      "\x04"
      "a\r");
  ReadLine(host());
  EXPECT_EQ(host().output.terminal_mode, -1);
  console().TakeOutput();
  OutputText(host(), "^Bx");
  EXPECT_EQ(console().TakeOutput(), "x");  // caret codes vanish in TTY mode
  console().Type("\x04\r");
  ReadLine(host());
  EXPECT_EQ(host().output.terminal_mode, 0);
  host().output.terminal_mode = 1;
  console().Type("\x04\r");
  ReadLine(host());
  EXPECT_EQ(host().output.terminal_mode, 0);
}

TEST_F(KeysTest, CtrlLSendsWhatItsPromptStatementSends) {
  std::string expected = t.Run("PROMPT '^P@chr(12)^p'");
  ASSERT_NE(expected.find('\x0c'), std::string::npos);
  console().Type(
      "\x0c"
      "a\r");
  console().TakeOutput();
  EXPECT_EQ(ReadLine(host()), "a");
  EXPECT_EQ(console().TakeOutput(), expected + "a\r\n");
}

TEST_F(KeysTest, SessionEndingKeysRaiseErrorOne) {
  const char* streams[] = {"ab\x03", "\x83", "C++", "x+y+", "NO CARRIER", "xxNO CARRIERyy", "a+\t"};
  for (const char* keys : streams) {
    test::TestHost fresh;
    fresh.host().input.recall_line = "a++b";
    fresh.console().Type(keys);
    int code = 0;
    try {
      ReadLine(fresh.host());
    } catch (const RunError& e) {
      code = e.code;
    } catch (const InputEnded&) {
      code = -1;
    }
    bool ends = std::string(keys) != "x+y+";
    EXPECT_EQ(code, ends ? 1 : -1) << keys;
  }
}

TEST_F(KeysTest, CtrlCEndsTheSessionAtAnyKeyRead) {
  console().Type("\x03");
  EXPECT_THROW(ReadKey(host()), RunError);
  console().Type("\x03");
  EXPECT_THROW(WaitKey(host()), RunError);
}

TEST_F(KeysTest, ExtendedKeysArriveAsTwoReads) {
  console().TypeExtended(59);
  EXPECT_TRUE(KeyWaiting(host()));
  EXPECT_EQ(ReadKey(host()), "");
  EXPECT_TRUE(KeyWaiting(host()));
  EXPECT_EQ(ReadKey(host()), ";");
  EXPECT_FALSE(KeyWaiting(host()));
  EXPECT_EQ(ReadKey(host()), "");
  // In a line the scan code is a character like any other.
  console().TypeExtended(72);
  console().Type("\r");
  EXPECT_EQ(ReadLine(host()), "H");
}

TEST_F(KeysTest, PipedInputEndThrowsInputEnded) {
  console().Type("abc");
  EXPECT_THROW(ReadLine(host()), InputEnded);
  EXPECT_THROW(WaitKey(host()), InputEnded);
}

TEST_F(KeysTest, SlashLinesRunOnlyWithPrivilege) {
  console().Type("/SET X 'ran'\r");
  EXPECT_EQ(ReadLine(host()), "/SET X 'ran'");
  EXPECT_EQ(t.Variable("X"), "");
  host().session_state.privilege_level = 1;
  console().Type("/SET X 'ran'\r");
  EXPECT_EQ(ReadLine(host()), "");
  EXPECT_EQ(t.Variable("X"), "ran");
}

TEST_F(KeysTest, GoLinesRunTheGoName) {
  AssignVariable(host(), "$$NEWS$$", "SET X 'news'");
  console().Type(
      "go news\r"
      "GO nowhere\r"
      "gone\r");
  EXPECT_EQ(ReadLine(host()), "");
  EXPECT_EQ(t.Variable("X"), "news");
  EXPECT_EQ(ReadLine(host()), "");  // a GO name without value runs nothing
  EXPECT_EQ(ReadLine(host()), "gone");
}

TEST_F(KeysTest, GoPromptThatRanATargetEndsTheLine) {
  host().input.go_prompt_hook = [](Host& h) { AssignVariable(h, "PROMPTED", "1"); };
  console().Type(
      "ab\x07"
      "cd\r");
  EXPECT_EQ(ReadLine(host()), "ab");
  EXPECT_TRUE(host().session_state.transfer);
  EXPECT_FALSE(host().input.go_prompt);
  EXPECT_EQ(t.Variable("PROMPTED"), "1");

  host().session_state.transfer = false;
  host().input.go_prompt_hook = [](Host& h) { h.input.go_prompt = false; };
  EXPECT_EQ(ReadLine(host()), "cd");  // the rest of the keys: "cd" and Enter
  console().Type("x\x07y\r");
  EXPECT_EQ(ReadLine(host()), "xy");
  EXPECT_FALSE(host().session_state.transfer);
}

TEST_F(KeysTest, KeysComeFromThePortAndTheKeyboard) {
  test::FakePort& port = GoOnline();
  port.received = "ab";
  console().Type("c\r");
  EXPECT_EQ(ReadLine(host()), "abc");
  EXPECT_EQ(port.sent, "abc\r\n");  // the caller sees the echo too
  EXPECT_EQ(console().TakeOutput(), "abc\r\n");
}

// The line gathers what the host writes: each echo must go out as its key
// is taken, before the host waits for the next one, and not only when the
// line ends.
TEST_F(KeysTest, EachEchoReachesTheCallerBeforeTheNextKeyIsAwaited) {
  test::FakePort& port = GoOnline();
  port.gathers = true;
  double start = t.clock().monotonic;
  port.ReceiveAt(start + 1, "a");
  port.ReceiveAt(start + 2, "\b");
  port.ReceiveAt(start + 3, "b");
  port.ReceiveAt(start + 10, "\r");
  EXPECT_EQ(ReadLine(host()), "b");
  FlushOutput(host());
  EXPECT_EQ(port.sent, "a\b \bb\r\n");
  std::vector<std::pair<double, std::string>> expect = {
      {start + 1, "a"}, {start + 2, "\b \b"}, {start + 3, "b"}};
  ASSERT_GE(port.writes.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) {
    // Sent the moment the key came, not with whatever the host wrote next.
    EXPECT_NEAR(port.writes[i].first, expect[i].first, 0.01) << i;
    EXPECT_EQ(port.writes[i].second, expect[i].second) << i;
  }
}

TEST_F(KeysTest, NoCarrierFromTheModemEndsTheSession) {
  test::FakePort& port = GoOnline();
  port.received = "\r\nNO CARRIER\r\n";
  EXPECT_EQ(ReadLine(host()), "");  // the CR LF first
  EXPECT_EQ(ReadLineError(), 1);
}

// A modem whose caller hangs up once the host has sent `drop_at`: from then
// on it says NO CARRIER and echoes whatever the host sends, as a modem in
// command state does.
class DroppingLine final : public Port {
 public:
  void Write(std::string_view bytes) override {
    sent.append(bytes);
    if (!carrier) {
      received.append(bytes);
    } else if (!drop_at.empty() && sent.find(drop_at) != std::string::npos) {
      carrier = false;
      received += "\r\nNO CARRIER\r\n";
    }
  }
  int Pending(int) override {
    if (drops_on_look && carrier) {
      carrier = false;
      received += "\r\nNO CARRIER\r\n";
    }
    return int(received.size());
  }
  std::string Read(int count) override {
    std::string s = received.substr(0, size_t(count));
    received.erase(0, s.size());
    if (!carrier) reads_after_drop += int(s.size());
    return s;
  }
  bool Carrier() override { return carrier; }
  void Close() override {}

  std::string drop_at;
  // The loss is found only as the host looks for input, between its own
  // carrier checks.
  bool drops_on_look = false;
  bool carrier = true;
  std::string received;
  std::string sent;
  int reads_after_drop = 0;
};

TEST_F(KeysTest, LostCarrierEndsTheCallAtTheNextReadWhateverReads) {
  struct Case {
    const char* reader;
    std::vector<std::string> setup;
    const char* drop_at;  // empty: gone before the read starts
    const char* typed;    // what the caller typed before the drop
    std::string read;
  } cases[] = {
      {"line input", {}, "Name? ", "", "INPUT 'Name? ' N"},
      {"line input with a line half typed", {}, "Name? Bo", "Bo", "INPUT 'Name? ' N"},
      {"key wait", {}, "", "", "CWAIT"},
      {"key poll", {}, "", "", "SET K INKEY"},
      {"light bar", {"ITEM 1 'One'", "ITEM 2 'Two'"}, "Pick", "", "SET C XMENU 5 10 9 30 'Pick'"},
      {"GO prompt", {}, "GO:", "\x07", "INPUT 'Name? ' N"},
      {"TYPE page pause", {"MORE 2"}, "- more -", "", "TYPE 'LONG'"},
      {"DISPLAY key poll", {}, "L2", "", "DISPLAY 'LONG.TYP'"},
      {"at-function key wait", {}, "", "", "PRINT '@CWAIT()'"},
      {"at-function line input", {}, "", "", "PRINT '@INPUT(5)'"},
  };
  // A case without a drop point is run twice: gone before the read starts,
  // and found gone only as the read looks for input.
  for (const Case& c : cases)
    for (bool on_look : {false, true}) {
      if (on_look && *c.drop_at) continue;
      SCOPED_TRACE(on_look ? "found gone on looking" : "gone before the read");
      test::TestHost h;
      h.dir().Write("LONG.TYP", "L1\r\nL2\r\nL3\r\n$SET RAN 'yes'\r\nL4\r\nL5\r\n");
      auto owned = std::make_unique<DroppingLine>();
      DroppingLine& line = *owned;
      OpenPort(h.host(), std::move(owned));
      SetOnlineState(h.host(), OnlineState::kCaller);
      h.console().ended_when_empty = false;
      for (const std::string& s : c.setup) h.Run(s);
      line.received = c.typed;
      line.drop_at = c.drop_at;
      if (on_look) {
        line.drops_on_look = true;
      } else if (!*c.drop_at) {
        line.carrier = false;
        line.received += "\r\nNO CARRIER\r\n";
      }
      EXPECT_EQ(h.RunError(c.read + " : SET RAN 'yes'"), 1) << c.reader;
      EXPECT_FALSE(line.carrier) << c.reader;
      EXPECT_EQ(h.Variable("RAN"), "") << c.reader;
      // Not one byte of the modem's talk was taken as a key.
      EXPECT_EQ(line.reads_after_drop, 0) << c.reader;
      EXPECT_EQ(line.received.compare(0, 14, "\r\nNO CARRIER\r\n"), 0) << c.reader;
    }
}

// The error handler's question gets no answer from a caller who is gone,
// and does not wait for one.
TEST_F(KeysTest, TimedKeyWaitGivesNothingOnceTheCallerIsGone) {
  test::FakePort& port = GoOnline();
  port.received = "\r\nNO CARRIER\r\nR";
  port.carrier = false;
  double start = t.clock().monotonic;
  EXPECT_EQ(WaitKeyFor(host(), 10), "");
  EXPECT_LT(t.clock().monotonic - start, 1);
  EXPECT_EQ(port.received, "\r\nNO CARRIER\r\nR");
}

// What a caller's terminal sends for its editing and cursor keys, all in
// one arrival unless a case splits it: the line and what the caller sees.
TEST_F(KeysTest, CallersTerminalKeysAtTheLineInput) {
  struct Case {
    const char* name;
    std::string now, later;  // `later` arrives a second after `now`
    std::string line, echo;
  } cases[] = {
      {"DEL is Backspace", "abc\177\177d\r", "", "ad", "abc\b \b\b \bd\r\n"},
      {"DEL with its parity bit", "ab\377c\r", "", "ac", "ab\b \bc\r\n"},
      {"DEL on an empty line sends nothing", "\177a\r", "", "a", "a\r\n"},
      {"cursor keys are ignored", "ab\x1b[D\x1b[A\x1b[B\x1b[Cc\r", "", "abc", "abc\r\n"},
      {"a lone Esc empties the line", "ab\x1b", "c\r", "c", "ab\b \b\b \bc\r\n"},
      {"Esc then other keys", "ab\033x\r", "", "x", "ab\b \b\b \bx\r\n"},
      {"Esc [ and no cursor letter", "ab\x1b[x\r", "", "[x", "ab\b \b\b \b[x\r\n"},
      {"Esc [ then Enter", "ab\x1b[\r", "", "[", "ab\b \b\b \b[\r\n"},
      {"Esc Esc [ D", "ab\x1b\x1b[Dc\r", "", "c", "ab\b \b\b \bc\r\n"},
      {"a cursor key in pieces is an Esc and two keys", "ab\x1b", "[D\r", "[D",
       "ab\b \b\b \b[D\r\n"},
  };
  for (const Case& c : cases) {
    test::TestHost fresh;
    fresh.host().input.go_prompt_hook = nullptr;
    auto owned = std::make_unique<test::FakePort>(&fresh.clock());
    test::FakePort& port = *owned;
    OpenPort(fresh.host(), std::move(owned));
    SetOnlineState(fresh.host(), OnlineState::kCaller);
    fresh.console().ended_when_empty = false;
    port.received = c.now;
    if (!c.later.empty()) port.ReceiveAt(fresh.clock().monotonic + 1, c.later);
    EXPECT_EQ(ReadLine(fresh.host()), c.line) << c.name;
    EXPECT_EQ(port.sent, c.echo) << c.name;
    EXPECT_EQ(port.received, "") << c.name;
  }
}

// On a UTF-8 line the port hands over CP437 characters: their high bit is
// no parity bit. On any other line it still is.
TEST_F(KeysTest, DecodedCharactersKeepTheirHighBit) {
  for (bool utf8 : {true, false}) {
    test::TestHost fresh;
    fresh.host().input.go_prompt_hook = nullptr;
    auto owned = std::make_unique<test::FakePort>(&fresh.clock());
    owned->utf8 = utf8;
    owned->received = "Zo\x89 \x81 \xab \x83\r";  // Zoë ü ½ â
    OpenPort(fresh.host(), std::move(owned));
    SetOnlineState(fresh.host(), OnlineState::kCaller);
    fresh.console().ended_when_empty = false;
    // Without decoding ë is Tab (nothing to recall) and â is Ctrl-C.
    if (utf8) {
      EXPECT_EQ(ReadLine(fresh.host()), "Zo\x89 \x81 \xab \x83");
    } else {
      EXPECT_THROW(ReadLine(fresh.host()), RunError);
    }
  }
  // Keys of the local keyboard keep the parity rule whatever the line.
  test::FakePort& port = GoOnline();
  port.utf8 = true;
  console().Type("\xc1\r");
  EXPECT_EQ(ReadLine(host()), "A");
}

// Hooks count their calls in host variables, so they need no globals.
int Bump(Host& h, const std::string& counter) {
  int n = int(NumericValue(LookupVariable(h, counter))) + 1;
  AssignVariable(h, counter, NumberText(n, 7));
  return n;
}

test::FakePort& PortOf(Host& h) {
  return *static_cast<test::FakePort*>(h.line.port.get());
}

// The inactivity prompt: notes when it ran and answers with Enter on the
// call ANSWER_ON names (the second by default).
void AnswerCheck(Host& h) {
  int n = Bump(h, "CHECKS");
  AssignVariable(h, "CHECKED_AT_" + std::to_string(n), NumberText(h.clock.Monotonic(), 15));
  int answer_on = int(NumericValue(LookupVariable(h, "ANSWER_ON")));
  if (n == (answer_on ? answer_on : 2)) PortOf(h).received += "\r";
}

class TimersTest : public KeysTest {
 protected:
  void SetUp() override {
    port = &GoOnline();
    start = t.clock().monotonic;
  }
  double At(const char* name) { return NumericValue(t.Variable(name)) - start; }
  test::FakePort* port = nullptr;
  double start = 0;
};

TEST_F(TimersTest, BellEveryFiftySecondsAndInactivityPromptAtThreeHundred) {
  host().input.session_check = AnswerCheck;
  EXPECT_EQ(ReadLine(host()), "");
  EXPECT_EQ(Count("CHECKS"), 2);
  // Five bells, then a bell with the prompt; the prompt restarts both, so
  // the caller has another 300 seconds.
  EXPECT_EQ(port->sent, std::string(12, '\a') + "\r\n");
  EXPECT_NEAR(At("CHECKED_AT_1"), 300, 0.1);
  EXPECT_NEAR(At("CHECKED_AT_2"), 600, 0.1);
}

TEST_F(TimersTest, EachKeyRestartsTheIdleTimers) {
  host().input.session_check = AnswerCheck;
  AssignVariable(host(), "ANSWER_ON", "1");
  for (int k = 1; k <= 7; ++k) port->ReceiveAt(start + 40 * k, "k");
  ReadLine(host());
  EXPECT_EQ(port->sent, "kkkkkkk" + std::string(6, '\a') + "\r\n");
  EXPECT_NEAR(At("CHECKED_AT_1"), 7 * 40 + 300, 0.2);
}

TEST_F(TimersTest, NoBellAndNoPromptOnADirectConnection) {
  host().session_state.direct_rate = "19200";
  host().input.session_check = [](Host& h) { Bump(h, "CHECKS"); };
  port->ReceiveAt(start + 700, "\r");
  ReadLine(host());
  EXPECT_EQ(Count("CHECKS"), 0);
  EXPECT_EQ(port->sent, "\r\n");
}

TEST_F(TimersTest, MessagesArriveEveryTenSecondsWhileTheLineIsEmpty) {
  host().input.olm_polling = true;
  host().input.deliver_messages = [](Host& h) {
    int n = Bump(h, "POLLS");
    AssignVariable(h, "POLLED_AT", NumberText(h.clock.Monotonic(), 15));
    if (n == 3) PortOf(h).received = "\r";
    return false;
  };
  ReadLine(host());
  EXPECT_EQ(Count("POLLS"), 3);  // at the start, after 10 and after 20 seconds
  EXPECT_NEAR(At("POLLED_AT"), 20, 0.1);
}

TEST_F(TimersTest, MessagesWaitWhileSomethingIsTyped) {
  port->received = "a";
  host().input.olm_polling = true;
  host().input.deliver_messages = [](Host& h) { return Bump(h, "POLLS") > 0; };
  host().input.session_check = AnswerCheck;
  ReadLine(host());
  EXPECT_EQ(Count("POLLS"), 1);  // only when the input started
}

TEST_F(TimersTest, OnlyAMessageShownRestartsTheIdleTimers) {
  host().input.olm_polling = true;
  // A message every 40 seconds keeps the caller awake...
  host().input.deliver_messages = [](Host& h) {
    int n = Bump(h, "POLLS");
    if (n == 70) PortOf(h).received = "\r";
    return n % 4 == 0;
  };
  host().input.session_check = [](Host& h) { Bump(h, "CHECKS"); };
  ReadLine(host());
  EXPECT_EQ(Count("CHECKS"), 0);
  EXPECT_EQ(port->sent, "\r\n");

  // ... polling with nothing to show does not.
  host().input.deliver_messages = [](Host& h) { return Bump(h, "EMPTY_POLLS") < 0; };
  host().input.session_check = AnswerCheck;
  AssignVariable(host(), "ANSWER_ON", "1");
  double again = t.clock().monotonic;
  ReadLine(host());
  EXPECT_NEAR(NumericValue(t.Variable("CHECKED_AT_1")) - again, 300, 0.1);
}

TEST_F(TimersTest, PastTheSessionDeadlineTheCallEnds) {
  host().input.session_check = nullptr;  // the built-in end of the call, not the session check
  host().session_state.deadline = t.clock().seconds_of_day + 30;
  EXPECT_EQ(ReadLineError(), 1);
  EXPECT_NEAR(t.clock().monotonic - start, 30, 0.1);
  EXPECT_EQ(port->sent, "\a");
}

TEST_F(TimersTest, WaitKeyPromptsAfterThreeHundredSeconds) {
  host().input.session_check = AnswerCheck;
  EXPECT_EQ(WaitKey(host()), "\r");
  EXPECT_NEAR(At("CHECKED_AT_1"), 300, 0.1);
  EXPECT_NEAR(t.clock().monotonic - start, 600, 0.1);
  EXPECT_EQ(port->sent, "");  // the key wait rings no bell
}

TEST_F(KeysTest, NoTimersOffLine) {
  console().ended_when_empty = false;
  host().input.session_check = [](Host& h) { Bump(h, "CHECKS"); };
  console().TypeAt(t.clock().monotonic + 700, "\r");
  console().TakeOutput();
  ReadLine(host());
  EXPECT_EQ(Count("CHECKS"), 0);
  EXPECT_EQ(console().TakeOutput(), "\r\n");
}

TEST_F(KeysTest, PauseWaitsAndKeepsTypedKeys) {
  console().Type("ab");
  double start = t.clock().monotonic;
  Pause(host(), 5);
  EXPECT_GE(t.clock().monotonic - start, 5);
  EXPECT_LT(t.clock().monotonic - start, 5.1);
  EXPECT_TRUE(KeyWaiting(host()));
  EXPECT_EQ(ReadKey(host()), "a");
  EXPECT_EQ(ReadKey(host()), "b");
  EXPECT_EQ(ReadKey(host()), "");
}

TEST_F(KeysTest, EveryByteTypedAndVeryLongLines) {
  host().input.go_prompt_hook = nullptr;
  std::string keys;
  for (int c = 0; c < 256; ++c)
    if ((c & 127) != 3) keys.push_back(char(c));
  console().Type(keys + "\r\r\r");
  int lines = 0;
  try {
    for (;;) {
      std::string line = ReadLine(host());
      ++lines;
      for (unsigned char c : line) EXPECT_GT(c, 31);
    }
  } catch (const InputEnded&) {
  }
  EXPECT_GE(lines, 3);

  std::string word(200000, 'w');
  console().Type(word + "\r");
  EXPECT_TRUE(ReadLine(host()) == word);
}

// A caller who types a megabyte without Enter: every key costs the line
// input the same, so the processor time grows with the line's length. The
// line arrives from the port in 64 KB stretches; the first one sets the
// pace and each later stretch must keep within four times it (plus a
// little for a noisy machine), which a search of the whole line at every
// key misses by far before the megabyte is through.
class MeteredLine final : public Port {
 public:
  static constexpr size_t kStretch = 64 * 1024;
  explicit MeteredLine(size_t length) : text_(length, 'k') { text_ += '\r'; }
  void Write(std::string_view) override {}
  int Pending(int) override { return int(text_.size() - at_); }
  std::string Read(int count) override {
    size_t n = std::min(text_.size() - at_, size_t(std::max(count, 0)));
    std::string s = text_.substr(at_, n);
    for (size_t i = 0; i < n; ++i)
      if (++at_ % kStretch == 0) Check();
    return s;
  }
  bool Carrier() override { return true; }
  void Close() override {}

  struct TooSlow {
    size_t at;
    double seconds, allowed;
  };

 private:
  static double CpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  void Check() {
    double now = CpuNow();
    if (at_ == kStretch) {
      pace_ = now - start_;
      return;
    }
    double allowed = 4 * pace_ + 0.02;
    if (now - last_ > allowed) throw TooSlow{at_, now - last_, allowed};
    last_ = now;
  }
  std::string text_;
  size_t at_ = 0;
  double start_ = CpuNow();
  double last_ = start_;
  double pace_ = 0;
};

TEST_F(KeysTest, AMegabyteWithoutEnterCostsEachKeyTheSame) {
  const size_t kLength = size_t(1) << 20;
  OpenPort(host(), std::make_unique<MeteredLine>(kLength));
  SetOnlineState(host(), OnlineState::kCaller);
  console().ended_when_empty = false;
  try {
    std::string line = ReadLine(host());
    EXPECT_EQ(line.size(), kLength);
  } catch (const MeteredLine::TooSlow& slow) {
    ADD_FAILURE() << "the 64 KB up to byte " << slow.at << " took " << slow.seconds
                  << " s, more than " << slow.allowed << " s";
  }
}

TEST_F(KeysTest, LocalCursorFromTheShadowScreen) {
  OutputText(host(), "\x1b[7;12f");
  EXPECT_EQ(LocalCursorRow(host()), 7);
  EXPECT_EQ(LocalCursorColumn(host()), 12);
}

}  // namespace
}  // namespace vortan
