// The caller's end of a line for transfer tests against the executable: a
// terminal program that speaks telnet (binary both ways, or refusing it)
// or plain bytes, collects what the board shows, and hands the line to a
// transfer program (lrzsz) for one transfer, relaying its bytes through
// the telnet layer. It can spoil the transfer on purpose: cancel it the way
// a terminal program does, or drop the line in the middle.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

namespace vortan::test {

// What the caller does to a transfer once `after` bytes have passed the
// line (either way): nothing, cancel it (the program is stopped and CAN
// goes to the board), or hang up.
struct TransferFault {
  enum Kind { kNone, kCancel, kDrop } kind = kNone;
  size_t after = 0;
};

class TransferCaller {
 public:
  // `fd` is the line; the caller owns it from now on.
  TransferCaller(int fd, bool telnet, bool binary) : fd_(fd), telnet_(telnet), binary_(binary) {}
  ~TransferCaller() { Close(); }
  TransferCaller(const TransferCaller&) = delete;
  TransferCaller& operator=(const TransferCaller&) = delete;

  // Reads until `text` has arrived after what earlier waits took; what came
  // after it is kept for the next wait or transfer.
  bool WaitFor(const std::string& text, double seconds) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      size_t at = text_.find(text);
      if (at != std::string::npos) {
        shown_ = text_.substr(0, at + text.size());
        text_.erase(0, at + text.size());
        return true;
      }
      int ms = int((seconds - Since(start)) * 1000);
      if (ms <= 0 || closed_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) > 0 && !ReadLine(nullptr)) closed_ = true;
    }
  }
  // What the last successful wait took: the text up to and with its marker.
  const std::string& shown() const { return shown_; }

  // Runs `command` (sh -c, in `dir`, its messages to dir/caller.log) with
  // the line as its standard input and output until it exits or `seconds`
  // pass (then it is killed). Its exit status, or -1 when it was killed.
  int Run(const std::string& command, const std::string& dir, double seconds,
          TransferFault fault = {}) {
    // The program may end while the board still sends: writing to its
    // closed pipe must fail, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int to[2], from[2];
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return -2;
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(127);
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      int log = ::open("caller.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 2);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    int program = from[0], program_in = to[1];
    // What arrived after the last wait is the start of the transfer.
    WriteAll(program_in, text_);
    text_.clear();
    // The board's words after the transfer come while the program may
    // still be reading: what arrived since the program last wrote is kept
    // as text too, since nothing the program says afterwards asks for more.
    std::string since_program;
    size_t carried = 0;
    auto start = std::chrono::steady_clock::now();
    int status = -1;
    bool exited = false, program_open = true;
    while (program_open && !closed_) {
      if (fault.kind != TransferFault::kNone && carried >= fault.after) {
        ::kill(pid, SIGKILL);
        if (fault.kind == TransferFault::kCancel) {
          WriteAll(fd_, std::string(8, '\x18'));
        } else {
          Close();
          closed_ = true;
        }
        break;
      }
      int ms = int((seconds - Since(start)) * 1000);
      if (ms <= 0) break;
      pollfd p[2] = {{fd_, POLLIN, 0}, {program, POLLIN, 0}};
      if (::poll(p, 2, std::min(ms, 200)) <= 0) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          exited = true;
          break;
        }
        continue;
      }
      if (p[0].revents) {
        std::string data;
        if (!ReadLine(&data)) closed_ = true;
        carried += data.size();
        since_program += data;
        WriteAll(program_in, data);
      }
      if (p[1].revents) {
        char buf[16384];
        ssize_t n = ::read(program, buf, sizeof buf);
        if (n <= 0) {
          program_open = false;
        } else {
          carried += size_t(n);
          since_program.clear();
          Send(std::string(buf, size_t(n)));
        }
      }
    }
    ::close(program);
    ::close(program_in);
    text_ = since_program;
    if (!exited) {
      auto wait_from = std::chrono::steady_clock::now();
      while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (Since(wait_from) > 2 || Since(start) > seconds) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &status, 0);
          return -1;
        }
        ::poll(nullptr, 0, 20);
      }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Data for the board, through the telnet layer.
  void Send(const std::string& data) {
    std::string out;
    for (char c : data) {
      out.push_back(c);
      if (telnet_ && c == '\xFF') out.push_back(c);
      if (telnet_ && !binary_ && c == '\r') out.push_back('\0');
    }
    WriteAll(fd_, out);
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool closed() const { return closed_; }

 private:
  static double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static void WriteAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (fd >= 0 && at < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 1000);
        continue;
      }
      if (n <= 0) return;
      at += size_t(n);
    }
  }

  // Reads from the line: data goes to `data` when given, else to the
  // text; telnet commands are answered here. False at the line's end.
  bool ReadLine(std::string* data) {
    char buf[16384];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    std::string& out = data ? *data : text_;
    for (ssize_t i = 0; i < n; ++i) Take((unsigned char)buf[i], out);
    return true;
  }

  void Take(unsigned char c, std::string& data) {
    if (!telnet_) {
      data.push_back(char(c));
      return;
    }
    switch (stage_) {
      case 0:  // data
        if (c == 0xFF) {
          stage_ = 1;
        } else if (!binary_ && after_cr_ && c == 0) {
          after_cr_ = false;
        } else {
          after_cr_ = c == '\r';
          data.push_back(char(c));
        }
        return;
      case 1:  // after IAC
        if (c == 0xFF) {
          data.push_back(char(c));
          stage_ = 0;
        } else if (c >= 251 && c <= 254) {
          command_ = c;
          stage_ = 2;
        } else if (c == 250) {
          stage_ = 3;
        } else {
          stage_ = 0;
        }
        return;
      case 2:  // the option of WILL, WONT, DO, DONT
        Answer(command_, c);
        stage_ = 0;
        return;
      case 3:  // inside a subnegotiation
        if (c == 0xFF) stage_ = 4;
        return;
      case 4:
        stage_ = c == 240 ? 0 : 3;
        return;
    }
  }

  // Echo and go-ahead as any terminal; binary as asked; nothing else.
  void Answer(unsigned char command, unsigned char option) {
    bool agree = option == 1 || option == 3 || (option == 0 && binary_);
    unsigned char reply;
    if (command == 251) {  // WILL
      reply = agree ? 253 : 254;
    } else if (command == 253) {  // DO
      reply = option == 0 && binary_ ? 251 : 252;
    } else {
      return;
    }
    std::string r = {char(0xFF), char(reply), char(option)};
    WriteAll(fd_, r);
  }

  int fd_;
  bool telnet_, binary_;
  bool closed_ = false;
  std::string text_, shown_;
  int stage_ = 0;
  unsigned char command_ = 0;
  bool after_cr_ = false;
};

}  // namespace vortan::test
