// The door relay on Linux: a socket pair for the program, one poll on the
// caller's line, the program's socket and a pidfd for its end, and the
// line's transparent mode while the program has the caller.
#include "platform/DoorRelay.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/Error.h"
#include "platform/StopSignal.h"

namespace vortan {

namespace {

constexpr int kSite = 9620;
// What the caller sent that the program has not taken yet; the line is not
// read further while this much waits.
constexpr size_t kToProgramLimit = 256 * 1024;

class Transparent {
 public:
  explicit Transparent(Port& port) : port_(port) { port_.SetTransparent(true); }
  ~Transparent() { port_.SetTransparent(false); }

 private:
  Port& port_;
};

// Everything the program has written so far goes to the caller; false once
// its side is closed.
bool FromProgram(int program, Port& port) {
  for (int reads = 0; reads < 16; ++reads) {
    char buffer[16384];
    ssize_t n = ::recv(program, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      port.Write(std::string_view(buffer, size_t(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;  // more waits: the next round takes it, after the caller's side
}

}  // namespace

int RunRelayedProcess(const ProcessRequest& base, Port& port) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    ThrowSystemError(errno, kSite + 1);
  ProcessRequest request = base;
  request.stdin_fd = request.stdout_fd = pair[1];
  int pid;
  try {
    pid = StartProcess(request);
  } catch (...) {
    ::close(pair[0]);
    ::close(pair[1]);
    throw;
  }
  ::close(pair[1]);
  int program = pair[0];
  // -1 where the kernel has no pidfd: the relay then ends when the program
  // closes its side of the socket.
  int pid_fd = OpenProcessHandle(pid);
  bool hung_up = false;
  {
    Transparent transparent(port);
    std::string to_program;
    bool program_open = true;
    for (;;) {
      if (to_program.size() < kToProgramLimit) {
        int waiting = port.Pending(0);
        if (waiting > 0) to_program += port.Read(waiting);
      }
      if (!to_program.empty() && program_open) {
        ssize_t n =
            ::send(program, to_program.data(), to_program.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
          to_program.erase(0, size_t(n));
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          to_program.clear();  // the program no longer reads
        }
      }
      if (program_open) program_open = FromProgram(program, port);
      port.Flush();
      if (!port.Carrier()) {
        hung_up = true;
        break;
      }
      if (!program_open) break;
      pollfd p[3] = {
          {program, short(POLLIN | (to_program.empty() ? 0 : POLLOUT)), 0},
          {to_program.size() < kToProgramLimit ? port.PollFd() : -1, POLLIN, 0},
          {pid_fd, POLLIN, 0},
      };
      ::poll(p, 3, port.NextTimerMs());
      // A host asked to stop ends the door as a hang-up would (the stop's
      // alarm wakes the poll): a service manager's stop does not wait for
      // the program to end by itself.
      if (StopRequested()) {
        hung_up = true;
        break;
      }
      if (p[2].revents) {
        // The program has ended; what it wrote waits in the socket. Whatever
        // it left running may hold its side open: that is not waited for.
        FromProgram(program, port);
        port.Flush();
        break;
      }
    }
  }
  ::close(program);
  if (hung_up) HangUpGroup(pid, pid_fd);
  if (pid_fd >= 0) ::close(pid_fd);
  return FinishProcess(pid, true);
}

}  // namespace vortan
