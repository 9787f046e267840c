// Opening a caller's line from the host's port open text
// ("COM1:2400,N,8,1,ME,FE,DT"): the text's settings, the line kind that
// VORTAN_COMn names, and the constructors of the three kinds of port.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Port.h"

struct termios;

namespace vortan {

using EnvLookup = std::function<std::string(const std::string&)>;

// The settings of a port open text. Options the host writes for hardware
// that Linux drives by itself are kept in `options` and otherwise ignored.
struct PortSettings {
  int number = 1;               // the n of COMn, 1..4
  int rate = 2400;              // bits per second
  char parity = 'N';            // N, E, O, M (mark) or S (space)
  int data_bits = 8;            // 5..8
  int stop_bits = 1;            // 1 or 2 (1.5 counts as 2)
  bool carrier_detect = false;  // "CD" or "CDn" with n > 0: watch the CD line
  std::string irq;              // the n of ",IRn": kept, no effect on Linux
  std::vector<std::string> options;
};

// Throws RunError 64 (Bad File Name) for a text that is not a port open text.
PortSettings ParsePortOpenText(const std::string& open_text);

// VORTAN_COMn, split at its commas: the line itself and its options
// ("tcp:127.0.0.1:2323,rate=2400,utf8" gives "tcp:127.0.0.1:2323" and
// {"rate=2400", "utf8"}).
struct LineSpec {
  std::string target;
  std::vector<std::string> options;
  bool Has(std::string_view name) const;
  // The number after "name=", or `fallback`; RunError 64 when not a number.
  int Number(std::string_view name, int fallback) const;
};
LineSpec ParseLineSpec(const std::string& text);
// The line that VORTAN_COMn names for port `number`, with its default.
LineSpec LineSpecFor(int number, const EnvLookup& env);

// Opens the line that VORTAN_COMn names (default /dev/ttyS0 .. /dev/ttyS3):
//   a device path           a serial line through termios
//   tcp:[ADDRESS:]PORT      the virtual Hayes modem serving telnet callers
//   stdio                   the process's standard input and output
// Errors: 64 for a bad open text or option, 68 when the line cannot be
// opened, 57 for a failing line.
std::unique_ptr<Port> OpenPortFromText(const std::string& open_text, EnvLookup env);

std::unique_ptr<Port> OpenSerialPort(const std::string& path, const PortSettings& settings,
                                     const LineSpec& line_spec);
std::unique_ptr<Port> OpenModemPort(const std::string& address, const PortSettings& settings,
                                    const LineSpec& line_spec);
// Standard input and output unless other descriptors are given.
std::unique_ptr<Port> OpenStdioPort(const PortSettings& settings, const LineSpec& line_spec,
                                    int in_fd = 0, int out_fd = 1);

// The termios settings of a serial line for `settings`: raw bytes, the
// framing of the open text, CLOCAL and no HUPCL. False for a rate termios
// has no speed for.
bool ApplySerialSettings(struct termios& t, const PortSettings& settings);

// Shared by the port kinds: writes all of `bytes` to `fd`, waiting in poll
// while the peer is slow. False when the peer is gone or has taken nothing
// for `stall_ms` (a caller who stopped reading must not hold the node).
bool WriteFully(int fd, std::string_view bytes, int stall_ms);

// Takes up to `count` bytes from the front of a port's input buffer.
std::string TakeInput(std::string& input, int count);

// Empties a buffer of gathered output once it is sent. Its room is kept for
// the next bytes (a listing fills it again and again), unless one large
// write made it far larger than `usual`.
inline void EmptySent(std::string& gathered, size_t usual) {
  if (gathered.capacity() > 4 * usual) {
    std::string().swap(gathered);
  } else {
    gathered.clear();
  }
}

}  // namespace vortan
