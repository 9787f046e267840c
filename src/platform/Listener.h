// The board's one listening socket, for the node manager: bound from
// "[ADDRESS:]PORT" or handed over by a service manager, callers taken one at
// a time with their address, and the short goodbye to a caller turned away.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vortan {

// Splits "[ADDRESS:]PORT" (address default 127.0.0.1, in brackets for IPv6)
// into its parts. False unless the port is a number from 0 to 65535.
bool SplitListenAddress(const std::string& text, std::string& host, std::string& service);

struct AcceptedCall {
  int fd = -1;       // the caller's connection; -1 when nobody waits
  std::string peer;  // "127.0.0.1:40112", "[::1]:40112"
};

class Listener {
 public:
  // Binds and listens on "[ADDRESS:]PORT" (address default 127.0.0.1, in
  // brackets for IPv6). Returns null and sets `why` when it cannot.
  static std::unique_ptr<Listener> Open(const std::string& address_text, std::string& why);
  // The socket a service manager passed (LISTEN_FDS=1 for this process,
  // descriptor 3), or null when there is none.
  static std::unique_ptr<Listener> FromServiceManager(std::string& why);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }
  // "127.0.0.1:2323" as bound.
  std::string LocalAddress() const;
  // One waiting caller, or fd -1 when none waits (never blocks).
  AcceptedCall Accept();

 private:
  explicit Listener(int fd) : fd_(fd) {}
  int fd_;
};

// True for "[ADDRESS:]PORT" with a port 0..65535.
bool ValidListenAddress(const std::string& text);

// Sends `line` without waiting and closes the sending side: the caller reads
// the line, then the end. The descriptor stays open for DrainClosed.
void SayAndHangUp(int fd, std::string_view line);
// Reads and drops what the caller still sends; true once the caller closed
// (then the descriptor may be closed without resetting the line).
bool DrainClosed(int fd);
void CloseConnection(int fd);

}  // namespace vortan
