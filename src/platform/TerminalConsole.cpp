// Raw terminal handling and key decoding for the local console.
#include "platform/TerminalConsole.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/Cp437.h"
#include "platform/Poll.h"

namespace vortan {

namespace {

// What the host writes goes out in writes of about this size.
constexpr size_t kOutputLimit = 64 * 1024;

// The terminal's original settings, restored on every way out of the
// process, signals included: they belong to the terminal, not to a host.
struct termios g_saved_termios;
int g_saved_fd = -1;

void RestoreTerminal() {
  if (g_saved_fd >= 0) ::tcsetattr(g_saved_fd, TCSAFLUSH, &g_saved_termios);
}

void OnFatalSignal(int sig) {
  RestoreTerminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

bool LocaleIsUtf8() {
  ::setlocale(LC_CTYPE, "");
  const char* cs = ::nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

std::string Extended(int scan) {
  return std::string(1, '\0') + char(scan);
}

// Maps the body of an escape sequence (after ESC) to a PC scan code; 0 for
// sequences the host has no key for.
int ScanCodeFor(const std::string& seq) {
  struct Map {
    const char* seq;
    int scan;
  };
  static const Map kMap[] = {
      {"[A", 72},     {"[B", 80},     {"[C", 77},     {"[D", 75},     {"[H", 71},
      {"[F", 79},     {"OA", 72},     {"OB", 80},     {"OC", 77},     {"OD", 75},
      {"OH", 71},     {"OF", 79},     {"[1~", 71},    {"[7~", 71},    {"[4~", 79},
      {"[8~", 79},    {"[2~", 82},    {"[3~", 83},    {"[5~", 73},    {"[6~", 81},
      {"OP", 59},     {"OQ", 60},     {"OR", 61},     {"OS", 62},     {"[11~", 59},
      {"[12~", 60},   {"[13~", 61},   {"[14~", 62},   {"[15~", 63},   {"[17~", 64},
      {"[18~", 65},   {"[19~", 66},   {"[20~", 67},   {"[21~", 68},   {"[[A", 59},
      {"[[B", 60},    {"[[C", 61},    {"[[D", 62},    {"[[E", 63},    {"[Z", 15},
      {"[1;5D", 115}, {"[1;5C", 116}, {"[1;5F", 117}, {"[1;5H", 119}, {"[4;5~", 117},
      {"[1;5~", 119},
  };
  for (const Map& m : kMap)
    if (seq == m.seq) return m.scan;
  return 0;
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  in_tty_ = in_fd_ >= 0 && ::isatty(in_fd_);
  out_utf8_ = out_fd_ >= 0 && ::isatty(out_fd_) && LocaleIsUtf8();
  if (in_fd_ < 0) ended_ = true;
  if (in_tty_) EnterRaw();
}

TerminalConsole::~TerminalConsole() {
  Flush();
  LeaveRaw();
  if (owned_fd_ >= 0) ::close(owned_fd_);
}

std::unique_ptr<TerminalConsole> TerminalConsole::ControllingTerminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  auto console = std::make_unique<TerminalConsole>(fd, fd);
  console->owned_fd_ = fd;
  return console;
}

void TerminalConsole::EnterRaw() {
  if (raw_ || !in_tty_) return;
  struct termios t;
  if (::tcgetattr(in_fd_, &t) != 0) return;
  if (g_saved_fd < 0) {
    g_saved_termios = t;
    g_saved_fd = in_fd_;
    ::atexit(RestoreTerminal);
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV}) ::signal(sig, OnFatalSignal);
  }
  ::cfmakeraw(&t);
  t.c_oflag |= OPOST | ONLCR;  // the host sends CR LF itself; keep output sane
  t.c_oflag &= ~ONLCR;
  ::tcsetattr(in_fd_, TCSAFLUSH, &t);
  raw_ = true;
}

void TerminalConsole::LeaveRaw() {
  if (!raw_) return;
  ::tcsetattr(in_fd_, TCSAFLUSH, &g_saved_termios);
  raw_ = false;
}

void TerminalConsole::Suspend() {
  Flush();
  LeaveRaw();
}
void TerminalConsole::Resume() {
  EnterRaw();
}

void TerminalConsole::Write(std::string_view bytes) {
  feed_.Feed(screen_, bytes);
  if (out_fd_ < 0) return;
  if (out_utf8_) {
    out_ += Cp437ToUtf8(bytes);
  } else {
    out_.append(bytes);
  }
  if (out_.size() >= kOutputLimit) Flush();
}

void TerminalConsole::Flush() {
  if (out_.empty()) return;
  size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = ::write(out_fd_, out_.data() + done, out_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p {
          out_fd_, POLLOUT, 0
        };
        ::poll(&p, 1, 100);
        continue;
      }
      break;  // the operator's screen is gone; the host carries on
    }
    done += size_t(n);
  }
  // The buffer keeps its room for the next bytes.
  out_.clear();
}

void TerminalConsole::Bell() {
  Flush();
  if (out_fd_ >= 0) {
    ssize_t n = ::write(out_fd_, "\a", 1);
    (void)n;
  }
}

void TerminalConsole::ReadAvailable(int timeout_ms) {
  if (ended_ || in_fd_ < 0) return;
  if (timeout_ms != 0) Flush();  // the operator sees everything before a wait
  if (WaitReadable({in_fd_}, timeout_ms)) ReadNow();
}

// One read of a descriptor that poll found ready, so it does not block.
void TerminalConsole::ReadNow() {
  char buf[512];
  ssize_t n = ::read(in_fd_, buf, sizeof buf);
  if (n > 0) {
    pending_.append(buf, size_t(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;
  }
}

void TerminalConsole::DecodeKeys() {
  while (!pending_.empty()) {
    unsigned char c = (unsigned char)pending_[0];
    if (!in_tty_) {
      // Piped keys are the bytes as they come.
      keys_.push_back(std::string(1, char(c)));
      pending_.erase(0, 1);
      continue;
    }
    if (c == 27) {
      if (pending_.size() == 1) {
        // A lone ESC is ESC; give a sequence a moment to arrive in full.
        ReadAvailable(30);
        if (pending_.size() == 1) {
          keys_.push_back("\x1b");
          pending_.clear();
          return;
        }
      }
      char intro = pending_[1];
      if (intro != '[' && intro != 'O') {
        keys_.push_back("\x1b");
        pending_.erase(0, 1);
        continue;
      }
      size_t end = 2;
      if (intro == '[' && end < pending_.size() && pending_[end] == '[') ++end;
      while (end < pending_.size() &&
             ((pending_[end] >= '0' && pending_[end] <= '9') || pending_[end] == ';'))
        ++end;
      if (end >= pending_.size()) {
        ReadAvailable(30);
        if (end >= pending_.size()) {
          pending_.clear();
          return;
        }
      }
      std::string seq = pending_.substr(1, end);
      pending_.erase(0, end + 1);
      int scan = ScanCodeFor(seq);
      if (scan) keys_.push_back(Extended(scan));
      continue;
    }
    pending_.erase(0, 1);
    if (c == 127) c = 8;  // the terminal's DEL is the PC's Backspace
    // A UTF-8 terminal sends accented letters as several bytes; the host
    // works in CP437 and takes them as they come.
    keys_.push_back(std::string(1, char(c)));
  }
}

bool TerminalConsole::WaitKey(int timeout_ms) {
  if (!keys_.empty()) return true;
  DecodeKeys();
  if (!keys_.empty()) return true;
  ReadAvailable(timeout_ms);
  DecodeKeys();
  return !keys_.empty();
}

bool TerminalConsole::WaitInput(int port_fd, int timeout_ms) {
  if (!keys_.empty()) return true;
  DecodeKeys();
  if (!keys_.empty()) return true;
  if (timeout_ms != 0) Flush();
  int key_fd = ended_ ? -1 : in_fd_;
  if (WaitReadable({key_fd, port_fd}, timeout_ms) & 1) ReadNow();
  DecodeKeys();
  return !keys_.empty();
}

std::string TerminalConsole::ReadKey() {
  if (keys_.empty()) WaitKey(0);
  if (keys_.empty()) return {};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

bool TerminalConsole::InputEnded() {
  if (!keys_.empty() || !pending_.empty()) return false;
  if (!ended_) WaitKey(0);
  return ended_ && keys_.empty() && pending_.empty();
}

}  // namespace vortan
