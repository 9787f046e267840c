// A host whose caller is its standard input and output (VORTAN_COM1=stdio),
// against the real executable: on a socket pair, with a controlling
// terminal as the operator's console, under socat and under websocketd.
// Each caller sees every screen once, and the process ends with the call.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "host/CallerLine.h"
#include "host/Startup.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// INPUT holds the call at a known point, PRINT sends the typed name back as proof that the line
// arrived, and LOGOUT ends the call from the host's side.
const char* kProgram = "INPUT 'Name? ' N\r\nPRINT 'Hi ' N\r\nLOGOUT\r\n";
const char* kBanner = "VORTAN bulletin-board host";

// Counts matches that do not overlap, since p jumps past each one found. `what` must not be empty:
// the step would then be zero and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// Asks the shell, whose `command -v` exits with 0 when the tool is found. The name goes into the
// command unquoted, so pass plain words only.
bool Installed(const char* tool) {
  std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Host processes working in `dir`, found by their working directory.
int HostsIn(const std::string& dir) {
  int n = 0;
  char want[PATH_MAX];
  // The links under /proc hold resolved paths, so a directory reached through a symbolic link
  // would match no process unless it is resolved first.
  if (!::realpath(dir.c_str(), want)) return 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = ::readdir(proc)) {
    // Only the entries of /proc that begin with a digit are processes.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string base = std::string("/proc/") + e->d_name;
    char cwd[PATH_MAX], exe[PATH_MAX];
    // readlink writes no terminator; the spare byte leaves room for the one added below.
    ssize_t c = ::readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ssize_t x = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    // A process may end between the listing and this read, or belong to another user; its links
    // then cannot be read and it is passed over.
    if (c <= 0 || x <= 0) continue;
    cwd[c] = exe[x] = '\0';
    // The path of the executable must match as well, so that another program working in the same
    // directory, such as the server that starts the hosts, is not counted.
    if (want == std::string(cwd) && std::string(exe).find("vortan") != std::string::npos) ++n;
  }
  ::closedir(proc);
  return n;
}

// Looks about every 100 ms and returns as soon as no host is found. It is also true when none has
// started yet, so call it only after a caller has been served.
bool NoHostLeft(const std::string& dir, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (HostsIn(dir) > 0) {
    if (test::SecondsSince(start) > seconds) return false;
    ::poll(nullptr, 0, 100);
  }
  return true;
}

// The board: VORTAN.CFG and a MAIN.PRO that asks a name and logs out.
void Board(const test::TempDir& d) {
  d.Write("VORTAN.CFG", test::kLineConfig);
  d.Write("MAIN.PRO", kProgram);
}

// What one call must show: one greeting, the program, the normal end.
void ExpectOneGreeting(const std::string& saw) {
  // An exact count, not just a search: text sent to the caller twice, once for them and once for
  // the operator's console, would pass a plain find.
  EXPECT_EQ(Count(saw, kBanner), 1u) << saw;
  EXPECT_EQ(Count(saw, "][ CORE "), 1u) << saw;
  EXPECT_EQ(Count(saw, "Name? "), 1u) << saw;
}

TEST(StdioLineTest, TheTailAndVortanComTellAStdioLine) {
  struct {
    const char* tail;
    const char* com1;
    bool stdio;
  } cases[] = {
      {"COM1: /DIRECT=9600", "stdio", true},
      {"  com1:", "stdio,telnet", true},
      {"COM1:", "stdio,utf8", true},
      {"COM2: /DIRECT=9600", "stdio", false},  // VORTAN_COM2 is unset
      {"COM1:", "tcp:127.0.0.1:2323", false},
      {"COM1:", "", false},
      {"COM9:", "stdio", false},
      {"RUN 'MAIN'", "stdio", false},
      {"", "stdio", false},
  };
  for (auto& c : cases) {
    std::string com1 = c.com1;
    // Answers for VORTAN_COM1 alone and gives an empty string for any other name, so the rows need
    // nothing from the real environment.
    EnvLookup env = [com1](const std::string& name) {
      return name == "VORTAN_COM1" ? com1 : std::string();
    };
    EXPECT_EQ(ServesStdio(c.tail, env), c.stdio) << c.tail << " " << c.com1;
  }
}

TEST(StdioLineTest, ASocketPairCallerIsServedOnceAndTheProcessEnds) {
  // The call ends in two ways, by the program's LOGOUT or by the caller's side closing, and both
  // must give exit status 0.
  for (bool logs_out : {true, false}) {
    test::TempDir d;
    Board(d);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // One end of the pair is both input and output of the host. The test closes its own copy next;
    // while that stayed open, the caller's end would not see the connection close when the host
    // exits.
    test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"}, {"VORTAN_COM1=stdio"},
                     sv[1], sv[1]);
    ::close(sv[1]);
    test::Reader caller(sv[0]);
    ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.received();
    if (logs_out) {
      caller.Send("Bob\r");
      EXPECT_TRUE(caller.WaitFor("Hi Bob\r\n", 10)) << caller.received();
      EXPECT_TRUE(caller.WaitFor("END RUN: (1) Normal Exit", 10)) << caller.received();
    } else {
      caller.ShutdownWrite();  // the connection's input ends: the carrier is gone
    }
    EXPECT_EQ(host.Wait(20), 0) << "the process ends with the call";
    EXPECT_TRUE(caller.WaitClosed(5));
    ExpectOneGreeting(caller.received());
    EXPECT_EQ(d.Read("host.log"), "");  // nothing for the operator went to the caller's side
  }
}

// A board whose opening rate is the direct rate, as an operator who sets
// 9600 everywhere has it: the caller is served, not a node spinning.
TEST(StdioLineTest, ADirectRateEqualToTheOpeningRateServesTheCaller) {
  // The second rate is the leading part of the direct rate 9600; with either one the caller must
  // be served and be shown 9600.
  for (const char* rates : {"9600\r\n", "960\r\n"}) {
    test::TempDir d;
    Board(d);
    std::string config = test::kLineConfig;
    // Swaps the first line of the configuration for the rate under test. In "A\r\nB" the break is
    // found at 1, so the rest is taken from 3, which is "B".
    d.Write("VORTAN.CFG", rates + config.substr(config.find("\r\n") + 2));
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    test::Child host(d.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"}, {"VORTAN_COM1=stdio"},
                     sv[1], sv[1]);
    ::close(sv[1]);
    test::Reader caller(sv[0]);
    EXPECT_TRUE(caller.WaitFor("Name? ", 20)) << rates << caller.received();
    EXPECT_NE(caller.received().find("BPS: 9600"), std::string::npos) << caller.received();
    caller.ShutdownWrite();
    EXPECT_EQ(host.Wait(20), 0);
  }
}

TEST(StdioLineTest, TheControllingTerminalIsTheOperatorsConsole) {
  test::TempDir d;
  Board(d);
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int master = -1;
  // The child starts with the new terminal on descriptors 0, 1 and 2. It then puts the socket on 0
  // and 1, so the caller has the standard input and output while the terminal stays within reach
  // as the controlling one.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // forkpty made the terminal this process's controlling terminal.
    if (::chdir(d.path().c_str()) != 0) _exit(127);
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    ::putenv(const_cast<char*>("VORTAN_COM1=stdio"));
    ::execl(VORTAN_BINARY, VORTAN_BINARY, "COM1:", "/DIRECT=9600", static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without running the exit handlers or flushing the
    // buffers copied from the test process.
    _exit(127);
  }
  ::close(sv[1]);
  test::Reader caller(sv[0]);
  test::Reader operator_screen(master);
  ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.received();
  ASSERT_TRUE(operator_screen.WaitFor("Name? ", 10)) << operator_screen.received();
  EXPECT_NE(operator_screen.received().find(kBanner), std::string::npos);
  caller.Send("Bob\r");
  EXPECT_TRUE(caller.WaitFor("Hi Bob\r\n", 10)) << caller.received();
  EXPECT_TRUE(operator_screen.WaitFor("Hi Bob\r\n", 10)) << operator_screen.received();
  EXPECT_TRUE(caller.WaitClosed(20));
  ExpectOneGreeting(caller.received());
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  // Polls instead of blocking, so a host that hangs cannot hang the test. After 20 seconds it is
  // killed and reaped, and WIFEXITED is then false, which fails the check below.
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (test::SecondsSince(start) > 20) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::poll(nullptr, 0, 50);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the process ends with the call";
}

TEST(StdioLineTest, SocatServesEachCallerOnceInAProcessOfTheirOwn) {
  if (!Installed("socat")) GTEST_SKIP() << "socat is not installed";
  test::TempDir d;
  Board(d);
  int port = test::FreePort();
  // With fork, socat keeps listening and handles each connection in a child, which is what gives
  // each caller a host process of their own.
  std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
  // socat splits its addresses at colons, so the one in COM1: needs a backslash to reach the host
  // as part of the argument.
  std::string exec = std::string("EXEC:") + VORTAN_BINARY + " COM1\\: /DIRECT=9600";
  test::Child socat(d.path(), {"socat", listen, exec}, {"VORTAN_COM1=stdio,telnet"});
  {
    test::Reader caller;
    ASSERT_TRUE(caller.Connect(port, 20));
    ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.received();
    caller.Send("Bob\r\n");
    EXPECT_TRUE(caller.WaitFor("Hi Bob\r\n", 10)) << caller.received();
    EXPECT_TRUE(caller.WaitClosed(20)) << "the call ends with the process";
    ExpectOneGreeting(caller.received());
  }
  EXPECT_TRUE(NoHostLeft(d.path(), 10));
  {
    // The next caller hangs up at the question: that process ends too.
    test::Reader caller;
    ASSERT_TRUE(caller.Connect(port, 20));
    ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.received();
    ExpectOneGreeting(caller.received());
  }
  EXPECT_TRUE(NoHostLeft(d.path(), 15));
}

// The least of a WebSocket client: the handshake, masked binary frames out,
// the server's frames in.
class WebSocketCaller {
 public:
  bool Connect(int port, double seconds) {
    if (!tcp_.Connect(port, seconds)) return false;
    tcp_.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The 12 characters compared are the protocol version and status 101, which means that the
    // server switched to WebSocket. Any other reply counts as a failed connection.
    return tcp_.WaitFor("\r\n\r\n", seconds) && tcp_.received().compare(0, 12, "HTTP/1.1 101") == 0;
  }
  // Sends one final binary frame (0x82), masked as the protocol demands of clients. The length
  // shares a byte with the mask bit, so the text must be shorter than 126 bytes: "Bob\r" gives
  // 0x84. Its first letter, 0x42, goes out as 0x42 ^ 0x12 = 0x50.
  void Send(const std::string& text) {
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    std::string frame = {char(0x82), char(0x80 | text.size())};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < text.size(); ++i) frame += char(text[i] ^ mask[i % 4]);
    tcp_.Send(frame);
  }
  // The payload of every data frame so far; `closed` once a close frame
  // came or the connection ended.
  std::string Payload() {
    Decode();
    return payload_;
  }
  bool WaitFor(const std::string& text, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (Payload().find(text) == std::string::npos) {
      if (closed_ || test::SecondsSince(start) > seconds) return false;
      // This text is not expected from the server; the call serves to wait in short steps while
      // bytes arrive. Once the connection ends, the loop condition decodes once more, so a last
      // frame is still searched.
      tcp_.WaitFor("\x01\x02never", 0.1);
      if (tcp_.closed()) closed_ = true;
    }
    return true;
  }
  bool WaitClosed(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (!closed_) {
      Decode();
      if (closed_ || test::SecondsSince(start) > seconds) break;
      tcp_.WaitFor("\x01\x02never", 0.1);
      if (tcp_.closed()) closed_ = true;
    }
    return closed_;
  }

 private:
  // Takes up where the last call stopped. offset_ moves only past whole frames, so a frame that is
  // still incomplete is read again from its start next time. This relies on received() keeping all
  // earlier bytes.
  void Decode() {
    const std::string& in = tcp_.received();
    // Zero means that the reply to the handshake is not skipped yet. The offset is at least 4
    // afterwards, so this happens once.
    if (offset_ == 0) {
      size_t end = in.find("\r\n\r\n");
      if (end == std::string::npos) return;
      offset_ = end + 4;
    }
    while (in.size() >= offset_ + 2) {
      // Going through unsigned char keeps bytes from 0x80 up from turning negative, and 64 bits
      // leave room for the shifts of the long length.
      auto byte = [&](size_t i) { return uint64_t(static_cast<unsigned char>(in[offset_ + i])); };
      int opcode = int(byte(0) & 0x0F);
      uint64_t length = byte(1) & 0x7F;
      size_t header = 2;
      // Lengths up to 125 stand in the second byte itself. 126 says that two more bytes hold the
      // length, high byte first: 0x01 0x2C is 300. 127 says that eight do.
      if (length == 126) {
        if (in.size() < offset_ + 4) return;
        length = (byte(2) << 8) | byte(3);
        header = 4;
      } else if (length == 127) {
        if (in.size() < offset_ + 10) return;
        length = 0;
        for (size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        header = 10;
      }
      if (in.size() < offset_ + header + length) return;
      if (opcode == 8) closed_ = true;
      // Opcodes 0, 1 and 2 are continuation, text and binary, and only these carry screen text.
      // Pings and other control frames are stepped over.
      if (opcode <= 2) payload_.append(in, offset_ + header, size_t(length));
      offset_ += header + size_t(length);
    }
  }

  test::Reader tcp_;
  // Start of the next undecoded frame within the received bytes.
  size_t offset_ = 0;
  std::string payload_;
  // Set by a close frame or by the end of the connection, and not cleared again, so one object
  // serves one call.
  bool closed_ = false;
};

TEST(StdioLineTest, WebsocketdServesEachCallerOnceInAProcessOfTheirOwn) {
  if (!Installed("websocketd")) GTEST_SKIP() << "websocketd is not installed";
  test::TempDir d;
  Board(d);
  int port = test::FreePort();
  // The host sees VORTAN_COM1 only because --passenv names it: websocketd does not hand its whole
  // environment to the programs it starts.
  test::Child server(
      d.path(),
      {"websocketd", "--address=127.0.0.1", "--port=" + std::to_string(port), "--binary=true",
       "--passenv=VORTAN_COM1", VORTAN_BINARY, "COM1:", "/DIRECT=9600"},
      {"VORTAN_COM1=stdio"});
  {
    WebSocketCaller caller;
    ASSERT_TRUE(caller.Connect(port, 20));
    ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.Payload();
    caller.Send("Bob\r");
    EXPECT_TRUE(caller.WaitFor("Hi Bob\r\n", 10)) << caller.Payload();
    EXPECT_TRUE(caller.WaitFor("END RUN: (1) Normal Exit", 10)) << caller.Payload();
    EXPECT_TRUE(caller.WaitClosed(20)) << "the call ends with the process";
    ExpectOneGreeting(caller.Payload());
  }
  EXPECT_TRUE(NoHostLeft(d.path(), 10));
  {
    WebSocketCaller caller;
    ASSERT_TRUE(caller.Connect(port, 20));
    ASSERT_TRUE(caller.WaitFor("Name? ", 20)) << caller.Payload();
    // The second call gets its own single greeting, so nothing of the first one is carried over.
    ExpectOneGreeting(caller.Payload());
  }  // the browser tab closes
  EXPECT_TRUE(NoHostLeft(d.path(), 15));
}

}  // namespace
}  // namespace vortan
