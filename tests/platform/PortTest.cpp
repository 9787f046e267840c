// The caller's lines: the open text, the virtual modem over loopback with a
// plain-socket telnet caller, a serial line through a pseudo-terminal pair,
// and standard input and output through a socket pair.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/PortFactory.h"
#include "support/FreePorts.h"

namespace vortan {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kIac = "\xFF";
// What the modem offers a caller when it answers.
const std::string kOffers("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12);

EnvLookup EnvOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// A test telnet caller: a plain socket and everything it received.
struct Caller {
  explicit Caller(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (connected) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  ~Caller() { HangUp(); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void HangUp() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void Drain() {
    char buf[65536];
    while (fd >= 0 && !closed) {
      ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r > 0) {
        got.append(buf, size_t(r));
      } else {
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
        break;
      }
    }
  }
  int fd = -1;
  bool connected = false;
  bool closed = false;  // the node closed the connection
  std::string got;
};

// A node: the port as a host holds it and everything the host read.
struct Node {
  explicit Node(std::unique_ptr<Port> p) : port(std::move(p)) {}
  std::unique_ptr<Port> port;
  std::string got;
  void Drain(int wait_ms) {
    if (port->Pending(wait_ms) > 0) got += port->Read(1 << 20);
  }
};

// Runs the nodes and callers until `done` holds or `timeout_ms` passes.
bool Pump(std::vector<Node*> nodes, std::vector<Caller*> callers, std::function<bool()> done,
          int timeout_ms = 3000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    for (Node* n : nodes) n->Drain(nodes.size() == 1 ? 5 : 1);
    for (Caller* c : callers) c->Drain();
    if (done()) return true;
    if (Clock::now() > deadline) return false;
  }
}

void WaitMs(std::vector<Node*> nodes, int ms) {
  Pump(
      nodes, {}, [] { return false; }, ms);
}

bool Has(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

class ModemTest : public ::testing::Test {
 protected:
  // The line's code page is set unless a test says otherwise: a caller
  // then meets no detection, only the bytes the test is about.
  std::unique_ptr<Port> OpenModem(const std::string& options = ",guard=100,cp437") {
    return OpenPortFromText(
        "COM1:2400,N,8,1,ME,FE,DT",
        EnvOf({{"VORTAN_COM1", "tcp:127.0.0.1:" + std::to_string(tcp_port) + options}}));
  }
  // A node with a caller on line; `caller.got` holds what came after CONNECT.
  void Connect(Node& node, Caller& caller) {
    node.port->Write("ATS0=1\r");
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT"); }));
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= kOffers.size(); }));
    ASSERT_EQ(caller.got, kOffers);
    caller.Send(std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00", 12));  // agrees
    WaitMs({&node}, 20);
    caller.got.clear();
    node.got.clear();
  }
  int tcp_port = test::FreePort();
};

TEST(PortOpenTextTest, ReadsTheSettings) {
  PortSettings s = ParsePortOpenText("com2:1200,e,7,2,ME,FE,DT,CD,IR5");
  EXPECT_EQ(s.number, 2);
  EXPECT_EQ(s.rate, 1200);
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.stop_bits, 2);
  EXPECT_TRUE(s.carrier_detect);
  EXPECT_EQ(s.irq, "5");
  EXPECT_EQ(s.options, (std::vector<std::string>{"ME", "FE", "DT", "CD"}));

  PortSettings d = ParsePortOpenText("COM4:");
  EXPECT_EQ(d.number, 4);
  EXPECT_EQ(d.rate, 2400);
  EXPECT_EQ(d.parity, 'N');
  EXPECT_FALSE(d.carrier_detect);
  EXPECT_FALSE(ParsePortOpenText("COM1:2400,N,8,1,CD0").carrier_detect);
}

TEST(PortOpenTextTest, RejectsBadTextsAsBadFileName) {
  for (const char* text :
       {"", "COM", "COM1", "COM0:2400", "COM5:2400", "LPT1:", "COM1:fast", "COM1:0", "COM1:2400,X",
        "COM1:2400,N,9", "COM1:2400,N,8,3", "COM1:2400,NN,8,1"}) {
    try {
      ParsePortOpenText(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, 64) << text;
      EXPECT_GE(e.site, 9500);
      EXPECT_LT(e.site, 9600);
    }
  }
}

TEST(PortOpenTextTest, LinesThatCannotBeOpened) {
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"/nonexistent/ttyS9", 68},  {"/dev/null", 68},  // not a serial line
      {"tcp:127.0.0.1:99999", 64}, {"tcp:127.0.0.1:", 64},
      {"tcp:2323,rate=fast", 64},  {"tcp:203.0.113.1:2323", 68},  // not an address of this machine
  };
  for (const Case& c : cases) {
    try {
      OpenPortFromText("COM3:2400,N,8,1", EnvOf({{"VORTAN_COM3", c.line}}));
      ADD_FAILURE() << "opened " << c.line;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, c.code) << c.line;
    }
  }
}

TEST_F(ModemTest, AnswersAtCommandsWithEcho) {
  Node node{OpenModem()};
  struct Case {
    std::string sent, reply;
  } cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"\r", "\r"},  // a bare CR is no command
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},
      {"ATS0=1\r", "ATS0=1\r\r\nOK\r\n"},
      {"ATH0M0S0=0\r\n", "ATH0M0S0=0\r\r\nOK\r\n\n"},
      {"at s0=3 s0?\r", "at s0=3 s0?\r\r\n003\r\n\r\nOK\r\n"},
      {"+++ATH\r", "+++ATH\r\r\nOK\r\n"},  // noise before AT is skipped
      {"ATX4&C1&D2\\N3%C0L0\r", "ATX4&C1&D2\\N3%C0L0\r\r\nOK\r\n"},
      {"ATG\r", "ATG\r\r\nERROR\r\n"},
      {"ATS300=1\r", "ATS300=1\r\r\nERROR\r\n"},
      {"ATS0=999\r", "ATS0=999\r\r\nERROR\r\n"},
      {"ATE7\r", "ATE7\r\r\nERROR\r\n"},
      {"AT&\r", "AT&\r\r\nERROR\r\n"},
      {"ATX\bH\r", "ATX\bH\r\r\nOK\r\n"},    // backspace takes the X back
      {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},  // nobody is ringing
      {"ATDT5551234\r", "ATDT5551234\r\r\nNO CARRIER\r\n"},
      {"AT" + std::string(300, 'M') + "\r", "AT" + std::string(300, 'M') + "\r\r\nERROR\r\n"},
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},
      {"AT\r", "\r\nOK\r\n"},  // echo now off
      {"ATV0\r", "0\r"},
      {"ATG\r", "4\r"},
      {"ATZ\r", "\r\nOK\r\n"},
      {"AT\r", "AT\r\r\nOK\r\n"},  // ATZ brought echo and words back
  };
  for (const Case& c : cases) {
    node.got.clear();
    node.port->Write(c.sent);
    WaitMs({&node}, 20);
    EXPECT_EQ(node.got, c.reply) << "sent " << c.sent;
  }
  EXPECT_FALSE(node.port->Carrier());
}

TEST_F(ModemTest, RingsUntilAnsweredThenConnects) {
  Node node{OpenModem(",guard=100,ring=100,cp437")};
  Caller caller(tcp_port);
  ASSERT_TRUE(caller.connected);
  // S0=0: it rings again and again and nobody answers.
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got == "\r\nRING\r\n\r\nRING\r\n"; }));
  EXPECT_FALSE(node.port->Carrier());
  EXPECT_EQ(caller.got, "");
  node.port->Write("ATA\r");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT 9600\r\n"); }));
  EXPECT_TRUE(node.port->Carrier());
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= kOffers.size(); }));
  EXPECT_EQ(caller.got, kOffers);  // WILL ECHO, WILL SGA, WILL BINARY, DO BINARY
  // This caller never agreed to binary: a lone CR goes out as CR NUL.
  caller.got.clear();
  node.port->Write("a\rb\r\n");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= 6; }));
  EXPECT_EQ(caller.got, std::string("a\r\0b\r\n", 6));
}

// A caller who rings while the host resets the modem (right after the last
// call's hang-up) and reads nothing: at a short ring= period the RINGs must
// not pile up past what the host's modem dialogue takes in before it sets
// auto-answer, or the host gives up on the modem and hangs up on the call.
TEST_F(ModemTest, RingsTheHostHasNotReadAreReportedOnce) {
  Node node{OpenModem(",guard=100,ring=20")};
  Caller caller(tcp_port);
  ASSERT_TRUE(caller.connected);
  for (auto until = Clock::now() + std::chrono::milliseconds(400); Clock::now() < until;)
    node.port->Pending(5);  // the host pauses: the port runs, nobody reads
  node.Drain(0);
  EXPECT_EQ(node.got, "\r\nRING\r\n");
  // Read as they come, every ring is reported; auto-answer takes the call.
  node.got.clear();
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= 24; }));
  EXPECT_EQ(node.got.substr(0, 24), "\r\nRING\r\n\r\nRING\r\n\r\nRING\r\n");
  node.got.clear();
  node.port->Write("ATS0=1\r");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT"); }));
  EXPECT_TRUE(node.port->Carrier());
}

TEST_F(ModemTest, AutoAnswersOnTheFirstRingAtTheConfiguredRate) {
  Node node{OpenModem(",rate=2400")};
  node.port->Write("ATS0=1\r");
  Caller caller(tcp_port);
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT"); }));
  EXPECT_EQ(node.got, "ATS0=1\r\r\nOK\r\n\r\nRING\r\n\r\nCONNECT 2400\r\n");
}

TEST_F(ModemTest, CarriesDataBothWaysWithIacEscaped) {
  Node node{OpenModem()};
  Caller caller(tcp_port);
  Connect(node, caller);
  node.port->Write(
      std::string("A\xFF"
                  "B\r\n",
                  5));
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= 6; }));
  EXPECT_EQ(caller.got,
            "A\xFF\xFF"
            "B\r\n");
  // The caller's own negotiation never reaches the host as keys.
  caller.Send(
      std::string("x\xFF\xFFy\xFF\xFD\x03\xFF\xFB\x18\xFF\xFA\x18\x00xterm\xFF\xF0z\xFF\xF1", 23));
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= 4; }));
  WaitMs({&node}, 20);
  EXPECT_EQ(node.got, "x\xFFyz");
}

TEST_F(ModemTest, EveryFormOfEnterIsOneCr) {
  Node node{OpenModem()};
  Caller caller(tcp_port);
  Connect(node, caller);
  // CR NUL, CR LF, a lone CR, and CR LF split across two packets.
  caller.Send(std::string("a\r\0b\r\nc\rd\r", 10));
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= 8; }));
  WaitMs({&node}, 30);
  caller.Send("\ne\n");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= 10; }));
  EXPECT_EQ(node.got, "a\rb\rc\rd\re\r");  // and a lone LF, as socat sends it
}

TEST_F(ModemTest, CallerHangingUpGivesNoCarrier) {
  Node node{OpenModem()};
  auto caller = std::make_unique<Caller>(tcp_port);
  Connect(node, *caller);
  caller->Send("bye\r");
  // Closing in the middle of a subnegotiation.
  caller->Send(std::string("\xFF\xFA\x18\x00xte", 7));
  caller->HangUp();
  ASSERT_TRUE(Pump({&node}, {}, [&] { return Has(node.got, "NO CARRIER"); }));
  EXPECT_EQ(node.got, "bye\r\r\nNO CARRIER\r\n");
  EXPECT_FALSE(node.port->Carrier());
  EXPECT_EQ(node.port->Pending(20), 0);
  EXPECT_EQ(node.port->Read(10), "");
  // What the host still writes reaches the modem's command state, not the
  // caller, and does not free the line before the host hangs up.
  node.port->Write("still talking\r");
  WaitMs({&node}, 20);
  EXPECT_FALSE(node.port->Carrier());
  EXPECT_FALSE(Caller(tcp_port).connected);
}

// Once it said NO CARRIER the modem hands the host nothing of its own: no
// echo of what the host still sends for the caller, no answer to the
// commands that text happens to hold. The host's hang-up and reset are
// answered again, so the dialogue for the next call works.
TEST_F(ModemTest, AfterACallerDropsTheHostsOwnOutputNeverComesBack) {
  for (const char* init : {"ATS0=1\r", "ATE0S0=1\r"}) {
    Node node{OpenModem()};
    Caller caller(tcp_port);
    node.port->Write(init);
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT"); })) << init;
    WaitMs({&node}, 20);
    caller.HangUp();
    ASSERT_TRUE(Pump({&node}, {}, [&] { return Has(node.got, "NO CARRIER"); })) << init;
    node.got.clear();
    node.port->Write("What is your name? That is all.\r\nAT\rATI\rATS0?\rATE1\rATDT1\r+++\r");
    EXPECT_EQ(node.port->Pending(50), 0) << init;
    WaitMs({&node}, 30);
    EXPECT_EQ(node.got, "") << init;
    EXPECT_FALSE(node.port->Carrier()) << init;
    // The host hangs up: answered, and the modem is itself again.
    node.port->Write("+++ATH\r");
    ASSERT_TRUE(Pump({&node}, {}, [&] { return Has(node.got, "OK"); })) << init;
    EXPECT_EQ(node.got, "\r\nOK\r\n") << init;
    node.got.clear();
    node.port->Write("ATZ\r");
    ASSERT_TRUE(Pump({&node}, {}, [&] { return Has(node.got, "OK"); })) << init;
    EXPECT_EQ(node.got, "ATZ\r\r\nOK\r\n") << init;
  }
}

TEST_F(ModemTest, EscapeWithGuardTimeThenAthHangsUp) {
  Node node{OpenModem()};  // guard 100 ms
  Caller caller(tcp_port);
  Connect(node, caller);
  WaitMs({&node}, 150);  // silence before the escape
  for (int i = 0; i < 3; ++i) {
    node.port->Write("+");
    WaitMs({&node}, 2);
  }
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "OK"); }));
  EXPECT_EQ(node.got, "\r\nOK\r\n");
  EXPECT_TRUE(node.port->Carrier());  // command state, still on line
  node.port->Write("ATH\r\n");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.closed; }));
  EXPECT_EQ(caller.got, "+++");  // a modem passes the escape on as data
  EXPECT_FALSE(node.port->Carrier());
  EXPECT_EQ(node.got, "\r\nOK\r\nATH\r\r\nOK\r\n\n");
}

// A host waits as the host does: one poll on PollFd for at most
// NextTimerMs, looking at Pending when it wakes. Returns how often it woke
// before `done` held (or -1 when `timeout_ms` passed first).
int SleepLikeAHost(Node& node, Caller* caller, std::function<bool()> done, int timeout_ms = 3000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (int wakes = 0;; ++wakes) {
    node.Drain(0);
    if (caller) caller->Drain();
    if (done()) return wakes;
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return -1;
    int timer = node.port->NextTimerMs();
    pollfd p{node.port->PollFd(), POLLIN, 0};
    // The caller's side is looked at every 10 ms, as a telnet client would.
    int wait = std::min(timer < 0 ? left : timer, caller ? 10 : left);
    ::poll(&p, p.fd >= 0 ? 1 : 0, std::max(wait, 0));
  }
}

TEST_F(ModemTest, AHostAsleepOnItsDescriptorAndTimerMissesNothing) {
  Node node{OpenModem(",guard=100,ring=200,cp437")};
  // On hook with nobody calling: no timer, only the listening socket.
  EXPECT_EQ(node.port->NextTimerMs(), -1);
  EXPECT_GE(node.port->PollFd(), 0);
  int idle_wakes = SleepLikeAHost(
      node, nullptr, [] { return false; }, 300);
  EXPECT_EQ(idle_wakes, -1);
  Caller caller(tcp_port);
  ASSERT_TRUE(caller.connected);
  // The rings come on the modem's own timer, 200 ms apart.
  EXPECT_GE(SleepLikeAHost(node, nullptr, [&] { return Has(node.got, "RING"); }), 0);
  auto first = Clock::now();
  EXPECT_GE(SleepLikeAHost(node, nullptr, [&] { return node.got == "\r\nRING\r\n\r\nRING\r\n"; }),
            0);
  auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
  EXPECT_GE(apart, 190);
  EXPECT_LT(apart, 400);
  int timer = node.port->NextTimerMs();
  EXPECT_GT(timer, 0);
  EXPECT_LE(timer, 200);
  node.port->Write("ATA\r");
  ASSERT_GE(SleepLikeAHost(node, &caller, [&] { return Has(node.got, "CONNECT"); }), 0);
  ASSERT_GE(SleepLikeAHost(node, &caller, [&] { return caller.got.size() >= kOffers.size(); }), 0);
  // On line and quiet: no timer; the caller's keys wake the poll.
  EXPECT_EQ(node.port->NextTimerMs(), -1);
  node.got.clear();
  caller.Send("k");
  EXPECT_GE(SleepLikeAHost(node, &caller, [&] { return node.got == "k"; }), 0);
  // The escape's guard time is a timer of its own: the OK comes without
  // anything else waking the host.
  SleepLikeAHost(
      node, &caller, [] { return false; }, 150);
  for (int i = 0; i < 3; ++i) node.port->Write("+");
  timer = node.port->NextTimerMs();
  EXPECT_GT(timer, 0);
  EXPECT_LE(timer, 100);
  node.got.clear();
  int wakes = SleepLikeAHost(node, nullptr, [&] { return Has(node.got, "OK"); });
  EXPECT_GE(wakes, 0);
  EXPECT_LE(wakes, 3);
  EXPECT_EQ(node.port->NextTimerMs(), -1);
}

// A look without a wait, just after one that found nothing, may rest on
// what the line holds; a key still shows up within moments, and at once
// after the host waits on the descriptor (else that wait would wake and
// find nothing, again and again).
void KeysAfterQuietLooks(Port& port, const std::function<void(const std::string&)>& send) {
  for (const bool waits : {true, false}) {
    SCOPED_TRACE(waits ? "after a wait" : "looking again");
    ASSERT_EQ(port.Pending(0), 0);
    send("k");
    if (waits) {
      struct pollfd p = {port.PollFd(), POLLIN, 0};
      ASSERT_EQ(::poll(&p, 1, 2000), 1);
      EXPECT_EQ(port.Pending(0), 1);
    } else {
      auto end = Clock::now() + std::chrono::seconds(2);
      while (port.Pending(0) == 0 && Clock::now() < end) ::poll(nullptr, 0, 1);
      EXPECT_EQ(port.Pending(0), 1);
    }
    EXPECT_EQ(port.Read(10), "k");
  }
}

TEST_F(ModemTest, QuietLooksStillFindTheKeys) {
  Node node(OpenModem());
  Caller caller(tcp_port);
  Connect(node, caller);
  KeysAfterQuietLooks(*node.port, [&](const std::string& k) { caller.Send(k); });
}

TEST_F(ModemTest, PlusSignsInsideDataAreNoEscape) {
  struct Case {
    const char* name;
    int quiet_before_ms;
    std::string first, after;
  } cases[] = {
      {"no silence before", 0, "a+++", ""},
      {"data right after", 150, "+++", "x"},
      {"four plus signs", 150, "++++", ""},
  };
  for (const Case& c : cases) {
    Node node{OpenModem()};
    Caller caller(tcp_port);
    Connect(node, caller);
    WaitMs({&node}, c.quiet_before_ms);
    node.port->Write(c.first);
    if (!c.after.empty()) node.port->Write(c.after);
    WaitMs({&node}, 250);
    EXPECT_EQ(node.got, "") << c.name;
    node.port->Write("ATH\r");  // data, not a command
    std::string expect = c.first + c.after + "ATH\r";
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= expect.size(); }))
        << c.name;
    EXPECT_EQ(caller.got, expect) << c.name;
    EXPECT_FALSE(caller.closed) << c.name;
    EXPECT_TRUE(node.port->Carrier()) << c.name;
  }
}

TEST_F(ModemTest, NodesSharingAPortTakeOneCallerEach) {
  Node a{OpenModem()};
  Node b{OpenModem()};
  a.port->Write("ATS0=1\r");
  b.port->Write("ATS0=1\r");
  auto answered = [](Node& n) { return Has(n.got, "CONNECT"); };
  Caller first(tcp_port);
  ASSERT_TRUE(first.connected);
  ASSERT_TRUE(Pump({&a, &b}, {&first}, [&] { return answered(a) || answered(b); }));
  Caller second(tcp_port);
  ASSERT_TRUE(second.connected);
  ASSERT_TRUE(Pump({&a, &b}, {&second}, [&] { return answered(a) && answered(b); }));
  EXPECT_TRUE(a.port->Carrier());
  EXPECT_TRUE(b.port->Carrier());

  // Every node busy: nobody listens.
  Caller third(tcp_port);
  EXPECT_FALSE(third.connected);

  // The first caller leaves; the node is free again once its host hangs up.
  Node& freed = Has(a.got, "CONNECT") && a.port->Carrier() ? a : b;
  freed.got.clear();
  first.HangUp();
  second.Send("still here");
  ASSERT_TRUE(Pump({&a, &b}, {}, [&] { return !a.port->Carrier() || !b.port->Carrier(); }));
  Node& gone = a.port->Carrier() ? b : a;
  Node& staying = a.port->Carrier() ? a : b;
  EXPECT_TRUE(Has(gone.got, "NO CARRIER"));
  EXPECT_FALSE(Caller(tcp_port).connected);  // held until the host hangs up
  gone.port->Write("ATH\r");
  // After a hang-up the line rests a moment before it listens again.
  EXPECT_FALSE(Caller(tcp_port).connected);
  WaitMs({&gone}, 1100);
  gone.got.clear();
  Caller fourth(tcp_port);
  ASSERT_TRUE(fourth.connected);
  ASSERT_TRUE(Pump({&a, &b}, {&fourth}, [&] { return answered(gone); }));
  EXPECT_TRUE(gone.port->Carrier());
  EXPECT_TRUE(staying.port->Carrier());
  EXPECT_TRUE(Has(staying.got, "still here"));
}

TEST_F(ModemTest, ClosingThePortKeepsTheCallAndStopsListening) {
  Node node{OpenModem()};
  Caller caller(tcp_port);
  Connect(node, caller);
  node.port->Close();
  caller.Send("typed while closed");
  EXPECT_EQ(node.port->Pending(30), 0);
  ASSERT_TRUE(node.port->Reopen("COM1:9600,N,8,1,ME,FE,DT"));
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got == "typed while closed"; }));
  EXPECT_TRUE(node.port->Carrier());
  EXPECT_FALSE(node.port->Reopen("COM2:2400,N,8,1"));

  // On hook and closed: callers are refused; reopened: they ring again.
  WaitMs({&node}, 150);
  node.port->Write("+++");
  WaitMs({&node}, 250);
  node.port->Write("ATH\r");
  WaitMs({&node}, 20);
  node.port->Close();
  EXPECT_FALSE(Caller(tcp_port).connected);
  node.port->Reopen("COM1:2400,N,8,1");
  node.got.clear();
  Caller next(tcp_port);
  ASSERT_TRUE(next.connected);
  EXPECT_TRUE(Pump({&node}, {&next}, [&] { return Has(node.got, "RING"); }));
}

TEST_F(ModemTest, Utf8OptionTranslatesBothWays) {
  Node node{OpenModem(",utf8")};
  Caller caller(tcp_port);
  Connect(node, caller);
  node.port->Write("\x84\xC9\x1B[0m");
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= 9; }));
  EXPECT_EQ(caller.got, "\xC3\xA4\xE2\x95\x94\x1B[0m");  // ä, a box corner, ESC kept
  caller.Send("\xC3\xA4\xE2\x82\xAC!");                  // ä, a euro sign CP437 lacks
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= 3; }));
  EXPECT_EQ(node.got, "\x84?!");
  EXPECT_TRUE(node.port->Utf8());  // the host keeps the high bit of these keys
}

// Without `utf8` or `cp437` the modem finds out what the caller's terminal
// shows once it answers: a UTF-8 terminal (telnet says nothing of it, the
// cursor moves one column for é), a BBS terminal by its type, and one that
// answers nothing, which gets CP437 once the second is up. The host's
// first bytes wait for the decision and then go out in the caller's code
// page; what the caller typed meanwhile arrives decoded, and no report
// ever reaches the host.
TEST_F(ModemTest, FindsOutTheCallersCodePage) {
  const std::string kProbe = "\x1b[6n\xC3\xA9\x1b[6n";
  struct Case {
    const char* name;
    std::string answers;      // to the offers
    std::string reports;      // to the probe
    std::string typed, keys;  // before the decision, and what the host reads
    std::string shown;        // what the caller gets for \x84 (ä)
  } cases[] = {
      {"UTF-8", std::string("\xFF\xFE\x2A\xFF\xFB\x18", 6), "\x1b[5;1R\x1b[5;2R", "Zo\xC3\xAB",
       "Zo\x89", "\xC3\xA4"},
      {"BBS terminal", std::string("\xFF\xFE\x2A\xFF\xFB\x18", 6), "", "Zo\x89", "Zo\x89", "\x84"},
      {"answers nothing", "", "", "Zo\x89", "Zo\x89", "\x84"},
  };
  for (const Case& c : cases) {
    Node node{OpenModem(",guard=100")};
    Caller caller(tcp_port);
    node.port->Write("ATS0=1\r");
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(node.got, "CONNECT"); })) << c.name;
    auto answered = Clock::now();
    // A host asleep in its one poll wakes for the detection's deadlines.
    EXPECT_GT(node.port->NextTimerMs(), 0) << c.name;
    EXPECT_LE(node.port->NextTimerMs(), 1000) << c.name;
    node.got.clear();
    caller.Send(c.typed);
    if (!c.answers.empty()) {
      caller.Send(c.answers);
      ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(caller.got, "\xFF\xFA\x18\x01"); }))
          << c.name;  // SEND
      caller.Send(std::string("\xFF\xFA\x18\x00", 4) + (c.reports.empty() ? "ANSI" : "XTERM") +
                  "\xFF\xF0");
    }
    if (!c.reports.empty()) {
      ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return Has(caller.got, kProbe); })) << c.name;
      caller.Send(c.reports);
    }
    node.port->Write("\x84");
    double waited = std::chrono::duration<double>(Clock::now() - answered).count();
    EXPECT_LT(waited, c.answers.empty() ? 1.5 : 0.5) << c.name;
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= c.keys.size(); }))
        << c.name;
    WaitMs({&node}, 30);
    EXPECT_EQ(node.got, c.keys) << c.name;
    EXPECT_EQ(node.port->Utf8(), c.shown.size() == 2) << c.name;
    ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return caller.got.size() >= c.shown.size(); }));
    EXPECT_EQ(caller.got.substr(caller.got.size() - c.shown.size()), c.shown) << c.name;
    EXPECT_EQ(Has(caller.got, kProbe), c.answers.empty() || !c.reports.empty()) << c.name;
  }
}

TEST_F(ModemTest, HostileCallerNeverReachesTheHostAsMoreThanKeys) {
  Node node{OpenModem()};
  Caller caller(tcp_port);
  Connect(node, caller);
  std::mt19937 random(5);
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise.push_back(char(random()));
  std::string storm;
  for (int i = 0; i < 20000; ++i) storm += "\xFF\xFD" + std::string(1, char(i % 256));
  std::string unterminated =
      "\xFF\xFA\x27" + std::string(50000, 'x');  // subnegotiation without end
  for (const std::string& chunk : {noise, storm, unterminated}) caller.Send(chunk);
  WaitMs({&node}, 200);
  node.got.clear();
  // A megabyte without a line end after all that arrives whole as keys.
  caller.Send("\xFF\xF0");
  const size_t kMegabyte = 1 << 20;
  std::string line(kMegabyte, 'k');
  size_t sent = 0;
  ASSERT_TRUE(Pump(
      {&node}, {&caller},
      [&] {
        while (sent < line.size()) {
          ssize_t r = ::send(caller.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
          if (r <= 0) break;
          sent += size_t(r);
        }
        return node.got.size() >= kMegabyte;
      },
      8000));
  EXPECT_EQ(node.got, line);
  EXPECT_TRUE(node.port->Carrier());
}

// What a telnet library would inflate or let spill over stays what it was
// on the wire: an unasked-for compression marker starts nothing, and a
// 100 KB subnegotiation gives no key at all.
TEST_F(ModemTest, CompressionAndHugeSubnegotiationsGiveTheHostNoKeys) {
  Node node{OpenModem()};
  Caller caller(tcp_port);
  Connect(node, caller);
  // 100,000 letters k in a zlib stream of 121 bytes.
  std::string compressed;
  const char* hex =
      "78daedc12101000000c3a0c0ebef5fe302280000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000e0d50038b44e6e";
  for (const char* h = hex; h[0] && h[1]; h += 2)
    compressed.push_back(char(std::stoi(std::string(h, 2), nullptr, 16)));
  caller.Send("a\xFF\xFA\x18" + std::string(100 * 1024, 'x') + "\xFF\xF0" + "b");
  caller.Send("\xFF\xFA\x56\xFF\xF0" + compressed);
  std::string expect = "ab" + compressed;
  ASSERT_TRUE(Pump({&node}, {&caller}, [&] { return node.got.size() >= expect.size(); }));
  WaitMs({&node}, 50);
  EXPECT_EQ(node.got, expect);
  // A subnegotiation is answered with nothing.
  EXPECT_EQ(caller.got, "");
}

TEST(SerialPortTest, PseudoTerminalLine) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  auto port = OpenPortFromText("COM2:1200,E,7,2,ME,FE,DT,IR3", EnvOf({{"VORTAN_COM2", slave}}));

  // A pseudo-terminal keeps 8 bits without parity whatever it is asked;
  // the framing itself is checked on the termios settings below.
  struct termios t;
  ASSERT_EQ(::tcgetattr(master, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B1200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & HUPCL);  // closing the port must not drop the caller
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

  port->Write("ATZ\r");
  port->Flush();
  char buf[64];
  pollfd p = {master, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  ASSERT_EQ(::read(master, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "ATZ\r");

  ASSERT_EQ(::write(master, "\r\nOK\r\n\xFF", 7), 7);
  std::string got;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (got.size() < 7 && Clock::now() < deadline) {
    if (port->Pending(50) > 0) got += port->Read(100);
  }
  EXPECT_EQ(got, "\r\nOK\r\n\xFF");  // raw: no telnet on a serial line
  EXPECT_TRUE(port->Carrier());

  port->SetRate(2400);
  ASSERT_EQ(::tcgetattr(master, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B2400));
  port->Close();
  ASSERT_TRUE(port->Reopen("COM2:9600,N,8,1"));
  ASSERT_EQ(::tcgetattr(master, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_THROW(port->SetRate(12345), RunError);

  // The line drops: carrier is gone and reads give nothing.
  ::close(master);
  EXPECT_EQ(port->Pending(50), 0);
  EXPECT_FALSE(port->Carrier());
  EXPECT_EQ(port->Read(10), "");
  port->Write("into the void");
}

TEST(SerialPortTest, FramingOfTheOpenText) {
  struct Case {
    const char* text;
    tcflag_t size, parity;
    bool two_stop;
  } cases[] = {
      {"COM1:2400,N,8,1", CS8, 0, false},
      {"COM1:2400,E,7,1", CS7, PARENB, false},
      {"COM1:2400,O,7,2", CS7, PARENB | PARODD, true},
      {"COM1:2400,M,6,1.5", CS6, PARENB | PARODD | CMSPAR, true},
      {"COM1:2400,S,5,1", CS5, PARENB | CMSPAR, false},
  };
  for (const Case& c : cases) {
    struct termios t = {};
    t.c_cflag = HUPCL | CRTSCTS | CS8 | PARENB | PARODD | CMSPAR | CSTOPB;
    t.c_lflag = ICANON | ECHO | ISIG;
    ApplySerialSettings(t, ParsePortOpenText(c.text));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.text;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.text;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.text;
    EXPECT_EQ(t.c_cflag & (HUPCL | CRTSCTS), tcflag_t(0)) << c.text;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << c.text;
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0)) << c.text;
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B2400)) << c.text;
  }
}

TEST(StdioPortTest, RawAndTelnetOverASocketPair) {
  for (bool telnet : {false, true}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineSpec options = ParseLineSpec(telnet ? "stdio,telnet,cp437" : "stdio,cp437");
    auto port = OpenStdioPort(ParsePortOpenText("COM1:9600"), options, fds[0], fds[0]);
    std::string expect_out = telnet ? kOffers + "\xFF\xFF\r\n" : "\xFF\r\n";
    port->Write("\xFF\r\n");
    port->Flush();
    std::string out(expect_out.size(), '\0');
    ASSERT_EQ(::recv(fds[1], out.data(), out.size(), MSG_WAITALL), ssize_t(out.size()));
    EXPECT_EQ(out, expect_out) << telnet;

    std::string in = telnet ? std::string(
                                  "\xFF\xFF"
                                  "a\r\0",
                                  5)
                            : "\xFF"
                              "a\r\n";
    ASSERT_EQ(::send(fds[1], in.data(), in.size(), 0), ssize_t(in.size()));
    std::string got;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (got.size() < (telnet ? 3u : 4u) && Clock::now() < deadline) {
      if (port->Pending(50) > 0) got += port->Read(100);
    }
    EXPECT_EQ(got, telnet ? "\xFF"
                            "a\r"
                          : "\xFF"
                            "a\r\n")
        << telnet;
    EXPECT_TRUE(port->Carrier());

    ::close(fds[1]);
    EXPECT_EQ(port->Pending(50), 0);
    EXPECT_FALSE(port->Carrier());
    port->Write("nobody reads this");  // no SIGPIPE, no error
    ::close(fds[0]);
  }
}

// A stdio line is connected from the start: the probe goes out at once
// and the host's first write waits for the caller's answer, or for the
// second when none comes.
TEST(StdioPortTest, FindsOutTheCallersCodePageBeforeTheFirstWrite) {
  for (bool answers : {true, false}) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    if (answers) {
      const std::string reports = "\x1b[1;1R\x1b[1;2R";
      ASSERT_EQ(::send(fds[1], reports.data(), reports.size(), 0), ssize_t(reports.size()));
    }
    auto start = Clock::now();
    auto port =
        OpenStdioPort(ParsePortOpenText("COM1:9600"), ParseLineSpec("stdio"), fds[0], fds[0]);
    port->Write("\x84");
    port->Flush();
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(port->Utf8(), answers);
    if (answers) {
      EXPECT_LT(waited, 0.5);
    } else {
      EXPECT_GE(waited, 0.9);
      EXPECT_LT(waited, 1.5);
    }
    std::string expect = std::string("\x1b[6n\xC3\xA9\x1b[6n") +
                         (answers ? "\x1b[1;1H  \x1b[1;1H\xC3\xA4" : "\b\b  \b\b\x84");
    std::string out(expect.size(), '\0');
    ASSERT_EQ(::recv(fds[1], out.data(), out.size(), MSG_WAITALL), ssize_t(out.size()));
    EXPECT_EQ(out, expect) << answers;
    EXPECT_EQ(port->Pending(20), 0) << "the reports are no keys";
    ::close(fds[1]);
    ::close(fds[0]);
  }
}

TEST(StdioPortTest, QuietLooksStillFindTheKeys) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  auto port =
      OpenStdioPort(ParsePortOpenText("COM1:"), ParseLineSpec("stdio,cp437"), in[0], out[1]);
  KeysAfterQuietLooks(*port, [&](const std::string& k) {
    ASSERT_EQ(::write(in[1], k.data(), k.size()), ssize_t(k.size()));
  });
  for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
}

TEST(StdioPortTest, ClosedPipeIsTheCallerGone) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  auto port = OpenStdioPort(ParsePortOpenText("COM1:"), ParseLineSpec("stdio"), in[0], out[1]);
  ::close(out[0]);
  port->Write("hello");
  port->Flush();  // the reader is gone: no SIGPIPE ends the process
  EXPECT_FALSE(port->Carrier());
  ::close(in[1]);
  ::close(in[0]);
  ::close(out[1]);
}

}  // namespace
}  // namespace vortan
