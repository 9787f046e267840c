// A caller's line on a serial device through termios: the rate, parity,
// data and stop bits of the open text, raw bytes, carrier from the CD line
// when the text asks for it, and a hung-up line taken as the caller gone.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Error.h"
#include "platform/PortFactory.h"
#include "platform/Telnet.h"

namespace vortan {

namespace {

constexpr int kSite = 9520;
constexpr size_t kInputLimit = 64 * 1024;
constexpr int kCarrierCheckMs = 250;
// What the host writes for the caller goes out in writes of about this size.
constexpr size_t kOutputLimit = 16 * 1024;

speed_t SpeedFor(int rate) {
  switch (rate) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B0;
  }
}

class SerialPort final : public Port {
 public:
  SerialPort(std::string path, const PortSettings& settings, const LineSpec& line_spec)
      : path_(std::move(path)),
        settings_(settings),
        stall_ms_(line_spec.Number("stall", 60000)),
        codec_(false, line_spec.Has("utf8"), [this](std::string_view b) { Send(b); }) {
    if (SpeedFor(settings_.rate) == B0) throw RunError{64, kSite + 1};
    OpenDevice();
  }
  ~SerialPort() override { CloseDevice(); }

  void Write(std::string_view bytes) override {
    if (fd_ < 0 || hung_up_) return;
    codec_.Encode(bytes);
  }

  void Flush() override { SendWire(); }

  int Pending(int timeout_ms) override {
    if (timeout_ms > 0) SendWire();  // the caller sees everything before the port waits
    if (input_.empty()) Fill(timeout_ms);
    return int(input_.size());
  }

  std::string Read(int count) override {
    if (input_.empty()) Fill(0);
    return TakeInput(input_, count);
  }

  bool Carrier() override {
    if (fd_ < 0 || hung_up_) return false;
    if (!settings_.carrier_detect) return true;
    int lines = 0;
    // Lines that do not report modem status (a pseudo-terminal) count as up.
    if (::ioctl(fd_, TIOCMGET, &lines) < 0) return true;
    return (lines & TIOCM_CAR) != 0;
  }

  // A hang-up met by a read or a write; the status lines are not asked.
  bool KnownCarrier() override { return fd_ >= 0 && !hung_up_; }

  void Close() override { CloseDevice(); }

  // Only an empty buffer is filled from the device: while keys wait, its
  // being readable is no news.
  int PollFd() override { return hung_up_ || !input_.empty() ? -1 : fd_; }
  // A dropped carrier wakes no poll (the line is opened CLOCAL), so a host
  // waiting on a line that watches carrier looks at it this often.
  int NextTimerMs() override {
    return settings_.carrier_detect && fd_ >= 0 && !hung_up_ ? kCarrierCheckMs : -1;
  }

  bool Utf8() override { return codec_.utf8(); }
  void SetTransparent(bool on) override { codec_.SetTransparent(on); }

  void SetRate(int rate) override {
    if (SpeedFor(rate) == B0) throw RunError{64, kSite + 2};
    settings_.rate = rate;
    SendWire();  // what was written before goes at the old rate
    if (fd_ >= 0) Configure();
  }

  bool Reopen(const std::string& open_text) override {
    PortSettings s = ParsePortOpenText(open_text);
    if (s.number != settings_.number) return false;
    if (SpeedFor(s.rate) == B0) throw RunError{64, kSite + 3};
    settings_ = s;
    SendWire();
    if (fd_ < 0) {
      OpenDevice();
    } else {
      Configure();
    }
    return true;
  }

 private:
  void OpenDevice() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw RunError{68, kSite + 4};
    hung_up_ = false;
    try {
      Configure();
    } catch (...) {
      CloseDevice();
      throw;
    }
  }

  void CloseDevice() {
    SendWire();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    input_.clear();
  }

  void Configure() {
    struct termios t;
    // Not a terminal at all: nothing a caller could be on.
    if (::tcgetattr(fd_, &t) < 0) throw RunError{68, kSite + 5};
    if (!ApplySerialSettings(t, settings_)) throw RunError{64, kSite + 7};
    if (::tcsetattr(fd_, TCSANOW, &t) < 0) throw RunError{57, kSite + 6};
  }

  // Nothing but the host's data goes out on a serial line: all of it is
  // gathered.
  void Send(std::string_view bytes) {
    wire_.append(bytes);
    if (wire_.size() >= kOutputLimit) SendWire();
  }

  void SendWire() {
    if (wire_.empty()) return;
    if (fd_ >= 0 && !hung_up_ && !WriteFully(fd_, wire_, stall_ms_)) hung_up_ = true;
    EmptySent(wire_, kOutputLimit);
  }

  // Reads what the line has, waiting for at most `timeout_ms`.
  void Fill(int timeout_ms) {
    if (fd_ < 0 || hung_up_ || input_.size() >= kInputLimit) return;
    struct pollfd p = {fd_, POLLIN, 0};
    int n = ::poll(&p, 1, std::max(timeout_ms, 0));
    if (n <= 0) return;
    if (p.revents & POLLIN) {
      char buf[4096];
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r > 0) {
        codec_.Decode(std::string_view(buf, size_t(r)), input_);
        return;
      }
      if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
      hung_up_ = true;  // end of file or EIO: the line was hung up
      return;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
  }

  std::string path_;
  PortSettings settings_;
  int stall_ms_;
  LineCodec codec_;
  int fd_ = -1;
  bool hung_up_ = false;
  std::string input_;
  std::string wire_;  // bytes for the caller not yet written
};

}  // namespace

bool ApplySerialSettings(struct termios& t, const PortSettings& settings) {
  speed_t speed = SpeedFor(settings.rate);
  if (speed == B0) return false;
  ::cfmakeraw(&t);
  // CLOCAL: opening and reading never wait for carrier; carrier is asked
  // for explicitly. No HUPCL: closing the port (a door, a rate change)
  // must not drop DTR and with it the caller.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  switch (settings.data_bits) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    default:
      t.c_cflag |= CS8;
      break;
  }
  if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
  switch (settings.parity) {
    case 'E':
      t.c_cflag |= PARENB;
      break;
    case 'O':
      t.c_cflag |= PARENB | PARODD;
      break;
    case 'M':
      t.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case 'S':
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  return true;
}

std::unique_ptr<Port> OpenSerialPort(const std::string& path, const PortSettings& settings,
                                     const LineSpec& line_spec) {
  return std::make_unique<SerialPort>(path, settings, line_spec);
}

}  // namespace vortan
