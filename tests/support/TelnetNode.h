// A host process serving COM1 through the virtual modem on a loopback port,
// and a plain-socket telnet caller, for tests against the real executable.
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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/Modem.h"
#include "support/Fakes.h"
#include "support/FreePorts.h"

namespace vortan::test {

// One host process serving COM1 on a loopback port; its local screen goes
// to host.log in its directory. `line_options` follow the port in
// VORTAN_COM1 (",ring=200").
class Node {
 public:
  Node(const TempDir& dir, int port, const std::string& line_options = "") {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.path().c_str()) != 0) _exit(127);
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      int log = ::open("host.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 1);
      ::dup2(log, 2);
      std::string com = "VORTAN_COM1=tcp:127.0.0.1:" + std::to_string(port) + line_options;
      ::putenv(com.data());
      ::putenv(const_cast<char*>("HOSTNODE=NODE7"));
      ::execl(VORTAN_BINARY, VORTAN_BINARY, "COM1:", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Node() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // True while the process has not ended.
  bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  // The processor time the process has used so far, in seconds.
  double CpuSeconds() const {
    std::string path = "/proc/" + std::to_string(pid_) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // Fields 14 and 15 (user and system time) follow the name in parentheses.
    const char* p = std::strrchr(buf, ')');
    unsigned long user = 0, system = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                          &system) != 2)
      return -1;
    return double(user + system) / double(::sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_;
};

// Polls a node's local screen log until `text` shows there.
inline bool WaitForLog(const TempDir& dir, const std::string& text, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (dir.Read("host.log").find(text) != std::string::npos) return true;
    ::poll(nullptr, 0, 20);
  }
  return false;
}

class Caller {
 public:
  Caller() = default;
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
  // Connects, retrying while no node listens yet; false when refused for
  // `seconds`.
  bool Connect(int port, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      // Close-on-exec: a node another thread starts meanwhile must not hold
      // this caller's connection open after the caller hangs up.
      fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      ::close(fd_);
      fd_ = -1;
      ::usleep(100000);
    }
    return false;
  }
  ~Caller() { HangUp(); }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Reads until `text` arrived or the connection closed or time ran out.
  bool WaitFor(const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (received_.find(text) == std::string::npos) {
      int ms = int(std::chrono::duration<double, std::milli>(end - std::chrono::steady_clock::now())
                       .count());
      if (ms <= 0 || closed_) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      received_.append(buf, size_t(n));
    }
    return true;
  }
  bool WaitClosed(double seconds) {
    WaitFor("\x01never\x01", seconds);
    return closed_;
  }
  void Send(const std::string& s) {
    ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
    (void)n;
  }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
};

}  // namespace vortan::test
