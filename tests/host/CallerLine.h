// The far end of a caller's line for end-to-end tests: free loopback
// ports, a client that connects and reads until a text arrives, and a
// host process started with its own environment and descriptors.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/FreePorts.h"

namespace vortan::test {

inline const char* kLineConfig =
    "2400\r\nN,8,1,ME,FE,DT\r\n\\CHAT.RAF\r\n\\\r\n\\\r\nCOMMON.VAR\r\n\\\r\n"
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)\r\nRUN 'MAIN'\r\n";

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bytes from one descriptor, gathered until a text arrives.
class Reader {
 public:
  explicit Reader(int fd = -1) : fd_(fd) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Adopt(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    closed_ = false;
  }
  int fd() const { return fd_; }
  // Connects to a loopback port, retrying while nobody listens yet.
  bool Connect(int port, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < seconds) {
      int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        Adopt(s);
        return true;
      }
      ::close(s);
      ::poll(nullptr, 0, 100);
    }
    return false;
  }
  // Reads until `text` has arrived; false when the line closed or time ran out.
  bool WaitFor(const std::string& text, double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (received_.find(text) == std::string::npos) {
      int ms = int((seconds - SecondsSince(start)) * 1000);
      if (ms <= 0 || closed_) return false;
      ReadSome(ms);
    }
    return true;
  }
  // True when the other end closed within `seconds`.
  bool WaitClosed(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (!closed_) {
      int ms = int((seconds - SecondsSince(start)) * 1000);
      if (ms <= 0) return false;
      ReadSome(ms);
    }
    return true;
  }
  void Send(const std::string& s) {
    ssize_t n = ::write(fd_, s.data(), s.size());
    (void)n;
  }
  // Closes the sending side only, as a caller whose input ended.
  void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }
  const std::string& received() const { return received_; }
  bool closed() const { return closed_; }

 private:
  void ReadSome(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    received_.append(buf, size_t(n));
  }

  int fd_;
  std::string received_;
  bool closed_ = false;
};

// True once no process is left in the process group `group`.
inline bool GroupEnded(pid_t group, double seconds) {
  auto start = std::chrono::steady_clock::now();
  while (SecondsSince(start) < seconds) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    ::poll(nullptr, 0, 50);
  }
  return false;
}

// A child process: `argv` run in `dir` with `env` added, standard input,
// output and error as given (-1: /dev/null in, host.log out).
class Child {
 public:
  Child(const std::string& dir, const std::vector<std::string>& argv,
        const std::vector<std::string>& env, int in = -1, int out = -1, bool new_session = true) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (new_session) ::setsid();  // no controlling terminal
      if (::chdir(dir.c_str()) != 0) _exit(127);
      int null = ::open("/dev/null", O_RDONLY);
      int log = ::open("host.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(in >= 0 ? in : null, 0);
      ::dup2(out >= 0 ? out : log, 1);
      ::dup2(log, 2);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      _exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the process ends within `seconds`; -1 otherwise.
  int Wait(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < seconds) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::poll(nullptr, 0, 50);
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace vortan::test
