// Reading the port open text and VORTAN_COMn, choosing the kind of line,
// and the write loop that every kind of port shares.
#include "platform/PortFactory.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Trim.h"

namespace vortan {

namespace {

// Turns an open text into port settings, looks up the line configured for that COM number, and
// hands both to the opener for a modem, stdio or serial line. Both texts go through the same comma
// splitter and digit parser, and bad values end in RunError 64, each check adding its own offset
// to the site number below. Separately, the write loop and the input helper work on a descriptor
// or buffer that the caller owns.
constexpr int kSite = 9500;

std::string Trim(std::string_view s) {
  return std::string(TrimCharacters(s, " \t"));
}

std::vector<std::string> SplitCommas(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = s.find(',', start);
    // The text after the last comma is pushed too, even when empty, so the result has at least one
    // part and ParseLineSpec may read parts[0] unchecked.
    parts.push_back(Trim(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

// A whole decimal number of at most nine digits, or -1.
long ParseDigits(std::string_view s) {
  // Nine digits at most keep the value within 999999999, so the callers' casts to int cannot
  // overflow.
  if (s.empty() || s.size() > 9) return -1;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Tries send first, which neither blocks nor raises SIGPIPE; only ENOTSOCK leads on to write. The
// result and errno are those of the call that did the work, as WriteFully decides on them.
ssize_t WriteSome(int fd, const char* p, size_t n) {
  ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (r >= 0 || errno != ENOTSOCK) return r;
  // A pipe or a terminal: a reader that went away must not end the process
  // with SIGPIPE, so the signal is held for the write and taken back.
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  // A descriptor left blocking blocks for no more than one pipe's worth:
  // a write of at most PIPE_BUF bytes goes whole or waits, never stays half
  // done.
  r = ::write(fd, p, std::min<size_t>(n, PIPE_BUF));
  // The signal calls below may change errno, so it is kept here and put back before returning.
  int saved = errno;
  if (r < 0 && saved == EPIPE) {
    struct timespec zero = {0, 0};
    // Takes the pending SIGPIPE without waiting; left pending, it would be delivered as soon as
    // the old mask is restored.
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = saved;
  return r;
}

}  // namespace

PortSettings ParsePortOpenText(const std::string& open_text) {
  PortSettings s;
  std::string upper = UpperText(open_text);
  // The length test comes first so that indexes 3 and 4 exist.
  if (upper.size() < 5 || upper.compare(0, 3, "COM") != 0 || upper[4] != ':' || upper[3] < '1' ||
      upper[3] > '4')
    throw RunError{64, kSite + 1};
  s.number = upper[3] - '0';
  std::vector<std::string> fields = SplitCommas(std::string_view(upper).substr(5));
  // Empty leading fields keep their defaults, as "COM1:,,7" would.
  if (fields.size() > 0 && !fields[0].empty()) {
    long rate = ParseDigits(fields[0]);
    // ParseDigits gives -1 for anything but digits, so the lower bound rejects malformed text as
    // well.
    if (rate < 1 || rate > 4000000) throw RunError{64, kSite + 2};
    s.rate = int(rate);
  }
  if (fields.size() > 1 && !fields[1].empty()) {
    if (fields[1].size() != 1 || std::string_view("NEOMS").find(fields[1][0]) == std::string::npos)
      throw RunError{64, kSite + 3};
    s.parity = fields[1][0];
  }
  if (fields.size() > 2 && !fields[2].empty()) {
    long bits = ParseDigits(fields[2]);
    if (bits < 5 || bits > 8) throw RunError{64, kSite + 4};
    s.data_bits = int(bits);
  }
  if (fields.size() > 3 && !fields[3].empty()) {
    if (fields[3] == "1") {
      s.stop_bits = 1;
    } else if (fields[3] == "2" || fields[3] == "1.5") {
      s.stop_bits = 2;
    } else {
      throw RunError{64, kSite + 5};
    }
  }
  for (size_t i = 4; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    if (f.empty()) continue;
    if (f.compare(0, 2, "IR") == 0) {
      s.irq = f.substr(2);
      continue;
    }
    if (f.compare(0, 2, "CD") == 0) {
      // A bare "CD" counts as 1, while "CD0" gives 0 and turns detection off. The field is still
      // kept in the options below.
      long timeout = f.size() == 2 ? 1 : ParseDigits(std::string_view(f).substr(2));
      s.carrier_detect = timeout > 0;
    }
    s.options.push_back(f);
  }
  return s;
}

bool LineSpec::Has(std::string_view name) const {
  return std::find(options.begin(), options.end(), name) != options.end();
}

int LineSpec::Number(std::string_view name, int fallback) const {
  for (const std::string& o : options) {
    // The strict size test makes the index of "=" valid. The first match wins, and "rate=" with
    // nothing after it raises an error rather than giving the fallback.
    if (o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=') {
      long v = ParseDigits(std::string_view(o).substr(name.size() + 1));
      if (v < 0) throw RunError{64, kSite + 6};
      return int(v);
    }
  }
  return fallback;
}

LineSpec ParseLineSpec(const std::string& text) {
  LineSpec line_spec;
  std::vector<std::string> parts = SplitCommas(text);
  // The target keeps its case because it may be a device path; only the options are lowered, so
  // Has and Number need lower-case names.
  line_spec.target = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].empty()) line_spec.options.push_back(LowerText(parts[i]));
  }
  return line_spec;
}

LineSpec LineSpecFor(int number, const EnvLookup& env) {
  std::string line = env ? env("VORTAN_COM" + std::to_string(number)) : std::string();
  if (line.empty()) line = "/dev/ttyS" + std::to_string(number - 1);
  return ParseLineSpec(line);
}

std::unique_ptr<Port> OpenPortFromText(const std::string& open_text, EnvLookup env) {
  PortSettings settings = ParsePortOpenText(open_text);
  LineSpec line_spec = LineSpecFor(settings.number, env);
  if (line_spec.target.compare(0, 4, "tcp:") == 0)
    return OpenModemPort(line_spec.target.substr(4), settings, line_spec);
  if (line_spec.target == "stdio") return OpenStdioPort(settings, line_spec);
  // Reached when the variable starts with a comma, as in ",rate=2400": the text is not empty, so
  // LineSpecFor put no default device in.
  if (line_spec.target.empty()) throw RunError{64, kSite + 7};
  return OpenSerialPort(line_spec.target, settings, line_spec);
}

bool WriteFully(int fd, std::string_view bytes, int stall_ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(stall_ms);
  while (!bytes.empty()) {
    ssize_t r = WriteSome(fd, bytes.data(), bytes.size());
    if (r > 0) {
      bytes.remove_prefix(size_t(r));
      // Progress restarts the clock, so stall_ms limits the silence between accepted bytes, not
      // the whole write.
      deadline = Clock::now() + std::chrono::milliseconds(stall_ms);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLOUT, 0};
    // Waits in slices of at most a second, which also keeps the value within int; the loop then
    // tries the write again and checks the deadline.
    int n = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
    if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT))
      return false;
  }
  return true;
}

std::string TakeInput(std::string& input, int count) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size and
  // take the whole buffer.
  size_t n = std::min(input.size(), size_t(std::max(count, 0)));
  std::string out = input.substr(0, n);
  input.erase(0, n);
  return out;
}

}  // namespace vortan
