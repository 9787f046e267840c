// XMODEM against a real caller's program (lrzsz: sx, sx -k, rx, rx -c)
// through the executable, over a telnet caller of the virtual modem (binary
// both ways, and one that refuses binary) and a serial line on a
// pseudo-terminal pair. Then the faults: the caller cancelling, the line
// dropping midway, a flood of noise instead of a block. Last, doors that
// run ZMODEM over each kind of caller's line, and a caller who drops
// while the door runs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/CallerLine.h"
#include "support/Fakes.h"
#include "support/TelnetNode.h"
#include "support/TransferCaller.h"
#include "support/TransferPeers.h"

namespace vortan {
namespace {

using test::RandomBytes;
using test::TransferCaller;
using test::TransferFault;

bool HaveLrzsz() {
  return ::access("/usr/bin/sx", X_OK) == 0 && ::access("/usr/bin/rx", X_OK) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every name in a directory but the board's own files: what an upload left.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && n != "VORTAN.CFG" && n != "MAIN.PRO" && n != "host.log" &&
        n != "INIT1" && n != "COMMON.VAR" && n != "CALLERS")
      names.push_back(n);
  }
  if (d) ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The sizes around both block sizes, and a file of IAC bytes only.
std::vector<std::string> SmallFiles() {
  std::vector<std::string> files;
  unsigned seed = 1;
  for (size_t n : {0, 1, 127, 128, 129, 1023, 1024, 1025}) files.push_back(RandomBytes(n, seed++));
  files.push_back(std::string(3000, '\xFF'));
  return files;
}

// What arrives for a file sent in blocks: the file, then padding bytes
// (0x1A) short of one block.
::testing::AssertionResult ArrivedWhole(const std::string& got, const std::string& sent,
                                        size_t block) {
  if (got.size() < sent.size() || got.compare(0, sent.size(), sent) != 0)
    return ::testing::AssertionFailure()
           << got.size() << " bytes for " << sent.size() << ", or the data differs";
  if (got.size() - sent.size() >= block)
    return ::testing::AssertionFailure() << got.size() - sent.size() << " bytes of padding";
  for (size_t i = sent.size(); i < got.size(); ++i)
    if (got[i] != '\x1A') return ::testing::AssertionFailure() << "padding is not 0x1A";
  return ::testing::AssertionSuccess();
}

struct Way {
  bool upload;          // the caller sends (XMODEM IN)
  const char* command;  // the caller's program; the file name follows
  size_t block;         // the padding it may add
};

const Way kRxCrc{false, "rx -c", 128}, kRxSum{false, "rx", 128}, kSx{true, "sx", 128},
    kSxLong{true, "sx -k", 1024};

struct Transfer {
  Way way;
  std::string data;
};

std::string Name(size_t n) {
  return "F" + std::to_string(n) + ".BIN";
}

// The board's program: for each transfer a marker line, then the statement.
std::string Program(const std::vector<Transfer>& transfers) {
  std::string p;
  for (size_t n = 0; n < transfers.size(); ++n) {
    p += "PRINT 'READY-" + std::to_string(n) + ".'\r\n";
    p += std::string("XMODEM ") + (transfers[n].way.upload ? "IN" : "OUT") + " '" + Name(n) +
         "'\r\n";
  }
  return p + "PRINT 'ALL-DONE.'\r\nLOGOUT\r\n";
}

// Puts each file where its sender finds it, before the board starts: the
// board goes on to its next transfer while the caller's program is still
// ending.
void PlaceFiles(const test::TempDir& board, const test::TempDir& caller_dir,
                const std::vector<Transfer>& transfers) {
  board.Write("VORTAN.CFG", test::kLineConfig);
  board.Write("MAIN.PRO", Program(transfers));
  for (size_t n = 0; n < transfers.size(); ++n)
    (transfers[n].way.upload ? caller_dir : board).Write(Name(n), transfers[n].data);
}

// Runs every transfer with the caller on `line`; `board` is the host's
// drive C:, `caller_dir` the caller's own directory.
void RunTransfers(TransferCaller& line, const test::TempDir& board, const test::TempDir& caller_dir,
                  const std::vector<Transfer>& transfers) {
  for (size_t n = 0; n < transfers.size(); ++n) {
    const Transfer& t = transfers[n];
    SCOPED_TRACE(testing::Message() << t.way.command << " of " << t.data.size() << " bytes");
    ASSERT_TRUE(line.WaitFor("READY-" + std::to_string(n) + ".\r\n", 30));
    EXPECT_EQ(line.Run(std::string(t.way.command) + " " + Name(n), caller_dir.path(), 60), 0)
        << ReadFile(caller_dir.File("caller.log"));
    ASSERT_TRUE(line.WaitFor("successful\r\n", 30));
    EXPECT_NE(line.shown().find("Transfer successful\r\n"), std::string::npos) << line.shown();
    std::string got = ReadFile((t.way.upload ? board : caller_dir).File(Name(n)));
    EXPECT_TRUE(ArrivedWhole(got, t.data, t.way.block));
  }
  EXPECT_TRUE(line.WaitFor("ALL-DONE.\r\n", 30));
}

std::vector<Transfer> EveryWay(const std::vector<Way>& ways,
                               const std::vector<std::string>& files) {
  std::vector<Transfer> all;
  for (const Way& w : ways)
    for (const std::string& f : files) all.push_back({w, f});
  return all;
}

// The board served to one telnet caller through the virtual modem.
void OverTelnet(bool binary, const std::vector<Transfer>& transfers) {
  test::TempDir board, caller_dir;
  PlaceFiles(board, caller_dir, transfers);
  int port = test::FreePort();
  test::Node node(board, port, ",cp437");
  test::Reader connect;
  ASSERT_TRUE(connect.Connect(port, 30));
  TransferCaller line(::dup(connect.fd()), true, binary);
  RunTransfers(line, board, caller_dir, transfers);
}

// Every size with CRC and long blocks, and a large file; the checksum and
// short blocks each way with the sizes around one block and the IAC file.
std::vector<Transfer> EverySizeBothWays(size_t large) {
  std::vector<std::string> files = SmallFiles();
  files.push_back(RandomBytes(large, 42));
  std::vector<Transfer> transfers = EveryWay({kRxCrc, kSxLong}, files);
  for (const Transfer& t : EveryWay({kRxSum, kSx}, SmallFiles()))
    if ((t.data.size() >= 127 && t.data.size() <= 129) || t.data.find('\xFF') == 0)
      transfers.push_back(t);
  return transfers;
}

TEST(TransferCallerTest, BinaryTelnetCallerTransfersEveryFileBothWays) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  OverTelnet(true, EverySizeBothWays(1 << 20));
}

TEST(TransferCallerTest, TelnetCallerRefusingBinaryStillGetsEveryByte) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  // CR NUL is telnet's CR in a direction not made binary; a lone CR, CR LF
  // and CR NUL in the file must arrive as they were.
  std::string tricky = std::string(300, '\r') + std::string(100, '\0') + "\r\n\r" +
                       std::string(1, '\0') + "\xFF\xFF\r\x1A" + RandomBytes(3000, 99);
  OverTelnet(false, EveryWay({kRxCrc, kSxLong}, {tricky, std::string(1025, '\xFF')}));
}

TEST(TransferCallerTest, SerialLineOnAPseudoTerminalTransfersBothWays) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  std::vector<Transfer> transfers = EverySizeBothWays(256 * 1024);
  test::TempDir board, caller_dir;
  PlaceFiles(board, caller_dir, transfers);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  std::string slave = ::ptsname(master);
  termios t;
  ::tcgetattr(master, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(master, TCSANOW, &t);
  test::Child host(board.path(), {VORTAN_BINARY, "COM1:", "/DIRECT=9600"},
                   {"VORTAN_COM1=" + slave});
  TransferCaller line(master, false, false);
  RunTransfers(line, board, caller_dir, transfers);
}

// One board for the faults: each transfer is spoiled, and the board goes
// on to the next as the caller does.
TEST(TransferCallerTest, CancelledTransfersSayUnsuccessfulAndLeaveNothing) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  std::string big = RandomBytes(1 << 20, 11);
  struct Case {
    const char* what;
    Transfer transfer;
    size_t after;
  } cases[] = {
      {"the caller cancels a download", {kRxCrc, big}, 100000},
      {"the caller cancels an upload", {kSxLong, big}, 100000},
      {"the caller cancels before the first block", {kSx, big}, 0},
  };
  std::vector<Transfer> transfers;
  for (const Case& c : cases) transfers.push_back(c.transfer);
  transfers.push_back({kSx, "after the faults"});
  test::TempDir board, caller_dir;
  PlaceFiles(board, caller_dir, transfers);
  int port = test::FreePort();
  test::Node node(board, port, ",cp437");
  test::Reader connect;
  ASSERT_TRUE(connect.Connect(port, 30));
  TransferCaller line(::dup(connect.fd()), true, true);
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].what);
    const Transfer& t = transfers[n];
    ASSERT_TRUE(line.WaitFor("READY-" + std::to_string(n) + ".\r\n", 30));
    line.Run(std::string(t.way.command) + " " + Name(n), caller_dir.path(), 30,
             {TransferFault::kCancel, cases[n].after});
    ASSERT_TRUE(line.WaitFor("successful\r\n", 30));
    EXPECT_NE(line.shown().find("Transfer unsuccessful\r\n"), std::string::npos) << line.shown();
    if (t.way.upload) {
      EXPECT_FALSE(board.Exists(Name(n)));
    }
  }
  // The line is clean again: the next transfer goes through.
  size_t last = std::size(cases);
  ASSERT_TRUE(line.WaitFor("READY-" + std::to_string(last) + ".\r\n", 30));
  EXPECT_EQ(line.Run("sx " + Name(last), caller_dir.path(), 30), 0);
  ASSERT_TRUE(line.WaitFor("successful\r\n", 30));
  EXPECT_NE(line.shown().find("Transfer successful\r\n"), std::string::npos) << line.shown();
  EXPECT_TRUE(ArrivedWhole(board.Read(Name(last)), transfers[last].data, 128));
  // The download's own file, and the one upload that went through.
  EXPECT_EQ(Leftovers(board.path()), std::vector<std::string>({Name(0), Name(last)}));
}

TEST(TransferCallerTest, NoiseInsteadOfABlockIsPassedOver) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  std::string data = RandomBytes(20000, 3);
  std::vector<Transfer> transfers = {{kSxLong, data}};
  test::TempDir board, caller_dir;
  PlaceFiles(board, caller_dir, transfers);
  int port = test::FreePort();
  test::Node node(board, port, ",cp437");
  test::Reader connect;
  ASSERT_TRUE(connect.Connect(port, 30));
  TransferCaller line(::dup(connect.fd()), true, true);
  ASSERT_TRUE(line.WaitFor("READY-0.\r\n", 30));
  // A burst of line noise, headers and all, where the first block belongs.
  line.Send(RandomBytes(64 * 1024, 77));
  EXPECT_EQ(line.Run("sx -k " + Name(0), caller_dir.path(), 60), 0);
  ASSERT_TRUE(line.WaitFor("successful\r\n", 60));
  EXPECT_NE(line.shown().find("Transfer successful\r\n"), std::string::npos) << line.shown();
  EXPECT_TRUE(ArrivedWhole(board.Read(Name(0)), data, 1024));
}

TEST(TransferCallerTest, LineDroppedMidTransferFreesTheNodeAndLeavesNothing) {
  if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  std::string big = RandomBytes(1 << 20, 13);
  const Way ways[] = {kSxLong, kRxCrc};
  std::vector<int> ports = test::FreePorts(std::size(ways));
  std::vector<std::string> failures(std::size(ways));
  std::vector<std::thread> threads;
  // Each node takes its time over the modem's dialogue: both at once.
  for (size_t i = 0; i < std::size(ways); ++i) {
    threads.emplace_back([&, i] {
      const Way& way = ways[i];
      std::vector<Transfer> transfers = {{way, big}};
      test::TempDir board, caller_dir;
      PlaceFiles(board, caller_dir, transfers);
      test::Node node(board, ports[i], ",cp437");
      std::string& failure = failures[i];
      {
        test::Reader connect;
        TransferCaller line(connect.Connect(ports[i], 30) ? ::dup(connect.fd()) : -1, true, true);
        if (!line.WaitFor("READY-0.\r\n", 30)) {
          failure = "the first caller is not served";
          return;
        }
        line.Run(std::string(way.command) + " " + Name(0), caller_dir.path(), 30,
                 {TransferFault::kDrop, 200000});
      }
      // The next caller is served from the start.
      test::Reader next;
      if (!next.Connect(ports[i], 30) || !next.WaitFor("READY-0.\r\n", 30))
        failure = "the next caller is not served: " + next.received();
      else if (!node.Running())
        failure = "the node ended";
      else if (way.upload && !Leftovers(board.path()).empty())
        failure = "the upload left " + Leftovers(board.path())[0];
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(ways); ++i) EXPECT_EQ(failures[i], "") << ways[i].command;
}

// Doors: a program the board hands the caller to, here lrzsz's ZMODEM,
// which carries every byte value and checks every frame.

bool HaveZmodem() {
  return ::access("/usr/bin/sz", X_OK) == 0 && ::access("/usr/bin/rz", X_OK) == 0;
}

// The three kinds of line a door may get the caller through.
enum class DoorLine { kModem, kStdioTelnet, kStdioPlain };

// A board whose program runs `door` after a marker, then says BACK.; the
// caller is connected on `line` once the call is up.
class DoorBoard {
 public:
  DoorBoard(DoorLine kind, const std::string& door) : kind_(kind) {
    board.Write("VORTAN.CFG", test::kLineConfig);
    board.Write("MAIN.PRO",
                "PRINT 'READY-0.'\r\nDOOR '" + door + "'\r\nPRINT 'BACK.'\r\nLOGOUT\r\n");
  }
  ~DoorBoard() {
    node_.reset();
    host_.reset();
  }
  // Starts the host; the caller's end of its line.
  std::unique_ptr<TransferCaller> Call() {
    if (kind_ == DoorLine::kModem) {
      port_ = test::FreePort();
      node_ = std::make_unique<test::Node>(board, port_, ",cp437");
      return NextCaller();
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    bool telnet = kind_ == DoorLine::kStdioTelnet;
    host_ = std::make_unique<test::Child>(
        board.path(), std::vector<std::string>{VORTAN_BINARY, "COM1:", "/DIRECT=9600"},
        std::vector<std::string>{std::string("VORTAN_COM1=stdio,cp437") +
                                 (telnet ? ",telnet" : "")},
        pair[1], pair[1]);
    ::close(pair[1]);
    return std::make_unique<TransferCaller>(pair[0], telnet, telnet);
  }
  // Another call to the same node (the virtual modem only).
  std::unique_ptr<TransferCaller> NextCaller() {
    test::Reader connect;
    if (!connect.Connect(port_, 30)) return nullptr;
    // The caller's end is the only one: its hang-up closes the connection.
    int fd = ::dup(connect.fd());
    connect.Adopt(-1);
    return std::make_unique<TransferCaller>(fd, true, true);
  }
  bool NodeRunning() const { return node_ && node_->Running(); }

  test::TempDir board, caller_dir;

 private:
  DoorLine kind_;
  int port_ = 0;
  std::unique_ptr<test::Node> node_;
  std::unique_ptr<test::Child> host_;
};

const char* LineName(DoorLine kind) {
  return kind == DoorLine::kModem         ? "virtual modem"
         : kind == DoorLine::kStdioTelnet ? "stdio with telnet"
                                          : "plain stdio";
}

TEST(DoorCallerTest, DoorRunningSzDeliversBinaryFilesToACallerRunningRz) {
  if (!HaveZmodem()) GTEST_SKIP() << "lrzsz is not installed";
  std::string big = RandomBytes(1 << 20, 21);
  std::string iac = std::string(5000, '\xFF');
  std::string tricky = std::string(300, '\r') + std::string(100, '\0') + "\r\n\r" +
                       std::string(1, '\0') + "\xFF\xFF\xFF\xFA\xFF\xF0\r\x1A" +
                       RandomBytes(999, 9);
  const DoorLine kinds[] = {DoorLine::kModem, DoorLine::kStdioTelnet, DoorLine::kStdioPlain};
  std::vector<std::string> failures(std::size(kinds));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    threads.emplace_back([&, i] {
      std::string& failure = failures[i];
      DoorBoard b(kinds[i], "sz -q BIG.BIN IAC.BIN TRICKY.BIN");
      b.board.Write("BIG.BIN", big);
      b.board.Write("IAC.BIN", iac);
      b.board.Write("TRICKY.BIN", tricky);
      std::unique_ptr<TransferCaller> line = b.Call();
      if (!line || !line->WaitFor("READY-0.\r\n", 30)) {
        failure = "no call";
        return;
      }
      int status = line->Run("rz -q", b.caller_dir.path(), 60);
      if (status != 0) failure += "rz ended with " + std::to_string(status) + "; ";
      for (const auto& [name, data] : {std::pair<std::string, std::string>{"BIG.BIN", big},
                                       {"IAC.BIN", iac},
                                       {"TRICKY.BIN", tricky}})
        if (ReadFile(b.caller_dir.File(name)) != data) failure += name + " differs; ";
      // The line is the board's again, with its own text.
      if (!line->WaitFor("BACK.\r\n", 30)) failure += "the board did not go on; ";
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(failures[i], "") << LineName(kinds[i]);
}

TEST(DoorCallerTest, DoorRunningRzReceivesWhatTheCallerSendsWithSz) {
  if (!HaveZmodem()) GTEST_SKIP() << "lrzsz is not installed";
  std::string data = std::string(3000, '\xFF') + RandomBytes(300000, 23);
  DoorBoard b(DoorLine::kModem, "rz -q");
  b.caller_dir.Write("UP.BIN", data);
  std::unique_ptr<TransferCaller> line = b.Call();
  ASSERT_TRUE(line && line->WaitFor("READY-0.\r\n", 30));
  EXPECT_EQ(line->Run("sz -q UP.BIN", b.caller_dir.path(), 60), 0);
  EXPECT_TRUE(line->WaitFor("BACK.\r\n", 30));
  std::string got = b.board.Read("UP.BIN");
  EXPECT_TRUE(got == data) << got.size() << " bytes for " << data.size();
}

TEST(DoorCallerTest, CallerWhoDropsInTheDoorEndsItsGroupAndTheNextCallerIsServed) {
  if (!HaveZmodem()) GTEST_SKIP() << "lrzsz is not installed";
  // The door leaves a process of its own running in the background: it is
  // the door's group that ends, not only the program.
  DoorBoard b(DoorLine::kModem, "sleep 300 & echo $$ > DOOR.PID; sz -q BIG.BIN");
  b.board.Write("BIG.BIN", RandomBytes(4 << 20, 31));
  {
    std::unique_ptr<TransferCaller> line = b.Call();
    ASSERT_TRUE(line && line->WaitFor("READY-0.\r\n", 30));
    line->Run("rz -q", b.caller_dir.path(), 30, {TransferFault::kDrop, 300000});
  }
  pid_t group = std::atoi(b.board.Read("DOOR.PID").c_str());
  ASSERT_GT(group, 1);
  EXPECT_TRUE(test::GroupEnded(group, 10)) << "the door's group still runs";
  std::unique_ptr<TransferCaller> next = b.NextCaller();
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->WaitFor("READY-0.\r\n", 30)) << "the next caller is not served";
  EXPECT_TRUE(b.NodeRunning());
}

}  // namespace
}  // namespace vortan
