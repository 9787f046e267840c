// The caller's connection as the process's standard input and output, for
// a host started per connection (inetd, systemd sockets, sshd, websocketd):
// raw bytes, or with the `telnet` option the same telnet handling as the
// virtual modem. The end of standard input is the caller gone.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/PortFactory.h"
#include "platform/QuietLooks.h"
#include "platform/Telnet.h"

namespace vortan {

namespace {

constexpr size_t kInputLimit = 64 * 1024;
// What the host writes for the caller goes out in writes of about this size.
constexpr size_t kOutputLimit = 64 * 1024;

class StdioPort final : public Port {
 public:
  StdioPort(const PortSettings& settings, const LineSpec& line_spec, int in_fd, int out_fd)
      : number_(settings.number),
        in_fd_(in_fd),
        out_fd_(out_fd),
        stall_ms_(line_spec.Number("stall", 60000)),
        codec_(line_spec.Has("telnet"),
               ChosenCharset(line_spec.Has("utf8"), line_spec.Has("cp437")),
               [this](std::string_view b) { ToPeer(b); }) {
    codec_.Start();
  }
  ~StdioPort() override { SendWire(); }

  void Write(std::string_view bytes) override {
    if (!open_ || gone_) return;
    // The host's first words wait until the caller's charset is known: the
    // caller's answers are there in moments, and a caller who answers
    // nothing waits the detection's second at most.
    while (codec_.Detecting() && !gone_) ReadInput(codec_.DetectWaitMs());
    if (gone_) return;
    gathering_ = true;
    codec_.Encode(bytes);
    gathering_ = false;
  }

  void Flush() override { SendWire(); }

  int Pending(int timeout_ms) override {
    if (timeout_ms > 0) SendWire();  // the caller sees everything before the port waits
    // A look without a wait may rest (platform/QuietLooks.h).
    if (input_.empty() && (timeout_ms > 0 || !looks_.Resting())) {
      Fill(timeout_ms);
      looks_.Looked(!input_.empty() || gone_);
    }
    return int(input_.size());
  }

  std::string Read(int count) override {
    if (input_.empty()) Fill(0);
    return TakeInput(input_, count);
  }

  bool Carrier() override { return !gone_; }

  // Standard input and output stay open: they are the connection itself,
  // and a door started meanwhile inherits them.
  void Close() override {
    SendWire();
    open_ = false;
  }

  // Only an empty buffer is filled from the descriptor: while keys wait,
  // its being readable is no news.
  int PollFd() override {
    looks_.Wake();
    return open_ && !gone_ && input_.empty() ? in_fd_ : -1;
  }

  bool Utf8() override { return codec_.utf8(); }
  void SetTransparent(bool on) override { codec_.SetTransparent(on); }
  bool Telnet() override { return codec_.telnet(); }

  // The detection's deadlines release the keys typed meanwhile.
  int NextTimerMs() override { return open_ && codec_.Detecting() ? codec_.DetectWaitMs() : -1; }

  bool Reopen(const std::string& open_text) override {
    if (ParsePortOpenText(open_text).number != number_) return false;
    open_ = true;
    return true;
  }

 private:
  // The host's data is gathered; what the line says by itself (telnet
  // answers, the detection's probe) goes out at once, after it in order.
  void ToPeer(std::string_view bytes) {
    if (gone_) return;
    wire_.append(bytes);
    if (!gathering_ || wire_.size() >= kOutputLimit) SendWire();
  }

  void SendWire() {
    if (wire_.empty()) return;
    if (!gone_ && !WriteFully(out_fd_, wire_, stall_ms_)) gone_ = true;
    EmptySent(wire_, kOutputLimit);
  }

  void Fill(int timeout_ms) {
    if (!open_ || gone_ || input_.size() >= kInputLimit) return;
    // While detecting, the wait ends at the detection's next deadline.
    if (codec_.Detecting()) timeout_ms = std::min(timeout_ms, codec_.DetectWaitMs());
    ReadInput(timeout_ms);
  }

  void ReadInput(int timeout_ms) {
    struct pollfd p = {in_fd_, POLLIN, 0};
    int n = ::poll(&p, 1, std::max(timeout_ms, 0));
    if (n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      char buf[4096];
      // poll said readable: this read returns at once, data or end.
      ssize_t r = ::read(in_fd_, buf, sizeof buf);
      if (r > 0) {
        codec_.Decode(std::string_view(buf, size_t(r)), input_);
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        gone_ = true;
      }
    }
    codec_.Tick(input_);
  }

  int number_;
  int in_fd_;
  int out_fd_;
  int stall_ms_;
  bool open_ = true;
  bool gone_ = false;
  LineCodec codec_;
  std::string input_;
  std::string wire_;        // bytes for the caller not yet written
  bool gathering_ = false;  // encoding the host's data, which may wait in `wire_`
  QuietLooks looks_;
};

}  // namespace

std::unique_ptr<Port> OpenStdioPort(const PortSettings& settings, const LineSpec& line_spec,
                                    int in_fd, int out_fd) {
  return std::make_unique<StdioPort>(settings, line_spec, in_fd, out_fd);
}

}  // namespace vortan
