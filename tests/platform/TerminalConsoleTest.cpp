// The local console on a real terminal: raw mode, the PC key mapping of
// escape sequences, CP437 to UTF-8 on output, and the shadow screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/TerminalConsole.h"

namespace vortan {
namespace {

class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  std::string Received() {
    std::string out;
    char buf[1024];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 50) > 0) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PtyConsole, KeysArriveAsThePcWouldGiveThem) {
  TerminalConsole console(slave_, slave_);
  struct {
    std::string sent;
    std::string key;
  } cases[] = {
      {"a", "a"},
      {"\x03", "\x03"},  // raw mode: Ctrl-C is a key, not a signal
      {"\x7f", "\b"},    // the terminal's DEL is Backspace
      {"\x1b[A", std::string("\0H", 2)},
      {"\x1b[B", std::string("\0P", 2)},
      {"\x1bOP", std::string("\0;", 2)},     // F1
      {"\x1b[21~", std::string("\0D", 2)},   // F10
      {"\x1b[3~", std::string("\0S", 2)},    // Del
      {"\x1b[Z", std::string("\0\x0f", 2)},  // Shift-Tab
      {"\x1b[1;5D", std::string("\0s", 2)},  // Ctrl-Left
      {"\x1b", "\x1b"},                      // a lone ESC
  };
  for (auto& c : cases) {
    Send(c.sent);
    ASSERT_TRUE(console.WaitKey(500)) << c.sent.substr(1);
    EXPECT_EQ(console.ReadKey(), c.key) << c.sent.substr(1);
    EXPECT_FALSE(console.WaitKey(0));
  }
}

TEST_F(PtyConsole, RawModeIsRestoredAtTheEnd) {
  termios before;
  ::tcgetattr(slave_, &before);
  {
    TerminalConsole console(slave_, slave_);
    termios during;
    ::tcgetattr(slave_, &during);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
  }
  termios after;
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PtyConsole, OutputFeedsTheShadowScreen) {
  TerminalConsole console(slave_, slave_);
  console.Write("\x1b[2J\x1b[5;10fHello \xc9\xcd\xbb");
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.CursorColumn(), 19);
  EXPECT_EQ(console.screen().RowText(5), "         Hello \u2554\u2550\u2557");
  console.Flush();
  std::string sent = Received();
  // Whether the bytes are translated depends on the locale of the test run;
  // either way the caller's sequence reaches the terminal whole.
  EXPECT_NE(sent.find("\x1b[5;10fHello "), std::string::npos);
}

TEST(PipedConsole, KeysAreTheBytesAndTheEndIsSeen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "\x1b[Ax", 4), 4);
  ::close(fds[1]);
  TerminalConsole console(fds[0], -1);
  std::string keys;
  while (console.WaitKey(100)) keys += console.ReadKey();
  EXPECT_EQ(keys, "\x1b[Ax");  // piped keys are not decoded
  EXPECT_TRUE(console.InputEnded());
  ::close(fds[0]);
}

// The wait of an idle host: the keyboard and the caller's line in one poll,
// until either has news or the time is up, and still for the line and the
// time once the keyboard has ended.
TEST(PipedConsole, OneWaitForTheKeysAndTheLine) {
  int keyboard[2], line[2];
  ASSERT_EQ(::pipe(keyboard), 0);
  ASSERT_EQ(::pipe(line), 0);
  TerminalConsole console(keyboard[0], -1);
  auto millis_of = [&](int timeout_ms, bool& key) {
    auto start = std::chrono::steady_clock::now();
    key = console.WaitInput(line[0], timeout_ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  bool key = true;
  EXPECT_GE(millis_of(60, key), 55);  // nothing: the whole timeout
  EXPECT_FALSE(key);
  ASSERT_EQ(::write(line[1], "L", 1), 1);
  EXPECT_LT(millis_of(5000, key), 1000);  // the line woke it
  EXPECT_FALSE(key);
  char drained;
  ASSERT_EQ(::read(line[0], &drained, 1), 1);
  ASSERT_EQ(::write(keyboard[1], "k", 1), 1);
  EXPECT_LT(millis_of(-1, key), 1000);  // a key woke it
  EXPECT_TRUE(key);
  EXPECT_EQ(console.ReadKey(), "k");
  ::close(keyboard[1]);
  EXPECT_FALSE(console.WaitKey(0));
  EXPECT_TRUE(console.InputEnded());
  EXPECT_GE(millis_of(60, key), 55);  // the ended keyboard does not end the wait
  EXPECT_FALSE(key);
  ASSERT_EQ(::write(line[1], "L", 1), 1);
  EXPECT_LT(millis_of(5000, key), 1000);
  EXPECT_FALSE(key);
  for (int fd : {keyboard[0], line[0], line[1]}) ::close(fd);
}

}  // namespace
}  // namespace vortan
