// Free loopback ports for tests that serve or call on TCP: the one helper
// every test uses, so they all pick ports the same way.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vortan::test {

// Distinct free ports: all are held while they are found, so no two are
// the same (nodes sharing a port would share its callers). A port the
// system will not hand out ends the test run at once rather than as a
// confusing failure to connect later.
inline std::vector<int> FreePorts(size_t n) {
  std::vector<int> sockets, ports;
  for (size_t i = 0; i < n; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::perror("no free loopback port");
      std::abort();
    }
    sockets.push_back(s);
    ports.push_back(ntohs(a.sin_port));
  }
  for (int s : sockets) ::close(s);
  return ports;
}

inline int FreePort() {
  return FreePorts(1)[0];
}

}  // namespace vortan::test
