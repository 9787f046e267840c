// The board's listening socket on Linux.
#include "platform/Listener.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vortan {

namespace {

// A listen queue long enough for a crowd arriving at once: the manager
// takes every waiting caller on each wake-up.
constexpr int kBacklog = 128;

// An IPv6 address gets brackets because it holds colons itself: port 2323 on ::1 reads
// "[::1]:2323", a form SplitListenAddress takes apart again.
std::string AddressText(const sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  if (a.ss_family == AF_UNIX) return "local";
  return "?";
}

}  // namespace

bool SplitListenAddress(const std::string& text, std::string& host, std::string& service) {
  host = "127.0.0.1";
  service = text;
  // The last colon is the one before the port, since an IPv6 address has others ahead of it.
  size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    service = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
  }
  // ":2323" fails here for its empty host. At most five digits reach atoi, which therefore cannot
  // overflow; 99999 passes this test and is refused by the range check below.
  if (host.empty() || service.empty() || service.size() > 5 ||
      service.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int port = std::atoi(service.c_str());
  return port >= 0 && port <= 65535;  // 0: any free port, as the log then says
}

bool ValidListenAddress(const std::string& text) {
  std::string host, service;
  return SplitListenAddress(text, host, service);
}

// Gives nullptr with the reason in `why` on failure. Only the first address the resolver returns
// is tried.
std::unique_ptr<Listener> Listener::Open(const std::string& address_text, std::string& why) {
  std::string host, service;
  if (!SplitListenAddress(address_text, host, service)) {
    why = "not an address: " + address_text + " (expected [ADDRESS:]PORT)";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || !found) {
    why = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    // The message is built before the cleanup calls, which may change errno.
    why = std::string("socket: ") + std::strerror(errno);
    ::freeaddrinfo(found);
    return nullptr;
  }
  // Lets a restarted host bind its port again while connections of the previous run are still in
  // TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) < 0 || ::listen(fd, kBacklog) < 0) {
    why = "cannot listen on " + address_text + ": " + std::strerror(errno);
    ::close(fd);
    ::freeaddrinfo(found);
    return nullptr;
  }
  ::freeaddrinfo(found);
  return std::unique_ptr<Listener>(new Listener(fd));
}

// A nullptr with `why` untouched means no socket was handed to this process; a nullptr with `why`
// set means that one was, but cannot be used.
std::unique_ptr<Listener> Listener::FromServiceManager(std::string& why) {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  // The variables may be inherited from a parent they were meant for, so the process number must
  // match.
  if (!pid || !fds || std::atol(pid) != long(::getpid())) return nullptr;
  // The hand-over is for this process only: children must not see it.
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (std::atoi(fds) != 1) {
    why = "the service manager passed " + std::string(fds) + " sockets; one is expected";
    return nullptr;
  }
  // Passed descriptors start after standard input, output and error, which are 0 to 2.
  constexpr int kFirstPassed = 3;
  int type = 0;
  socklen_t len = sizeof type;
  int listening = 0;
  socklen_t llen = sizeof listening;
  // SO_ACCEPTCONN tells a listening socket from a connected one, which is also a stream socket and
  // would pass the type test alone.
  if (::getsockopt(kFirstPassed, SOL_SOCKET, SO_TYPE, &type, &len) < 0 || type != SOCK_STREAM ||
      ::getsockopt(kFirstPassed, SOL_SOCKET, SO_ACCEPTCONN, &listening, &llen) < 0 || !listening) {
    why = "the passed socket is not a listening stream socket (Accept=no is needed)";
    return nullptr;
  }
  ::fcntl(kFirstPassed, F_SETFD, FD_CLOEXEC);
  ::fcntl(kFirstPassed, F_SETFL, ::fcntl(kFirstPassed, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<Listener>(new Listener(kFirstPassed));
}

Listener::~Listener() {
  ::close(fd_);
}

// Asks the kernel instead of repeating the configured text, so a listener opened on port 0 shows
// the port it really got.
std::string Listener::LocalAddress() const {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) < 0) return "?";
  return AddressText(a);
}

// The listening socket does not block, so with no caller waiting `fd` comes back negative and
// `peer` is not filled in. On Linux the new descriptor does not inherit O_NONBLOCK.
AcceptedCall Listener::Accept() {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  AcceptedCall call;
  for (;;) {
    call.fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
    if (call.fd >= 0 || errno != EINTR) break;
  }
  if (call.fd >= 0) call.peer = AddressText(a);
  return call;
}

// Only the sending side is shut; the descriptor stays open and still has to be closed. Closing a
// TCP socket with unread input can reset the connection and lose the line, so DrainClosed can
// empty it first.
void SayAndHangUp(int fd, std::string_view line) {
  // A goodbye of one line fits any socket buffer: nothing to wait for.
  (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
}

// Throws away what has arrived. False means the other side may still send, so ask again later;
// true means it has closed or the connection failed.
bool DrainClosed(int fd) {
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

void CloseConnection(int fd) {
  ::close(fd);
}

}  // namespace vortan
