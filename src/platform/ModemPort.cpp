// The virtual Hayes modem's line: telnet callers on a TCP port take the
// place of the telephone line. Rings, auto-answer per S0, data mode and the
// "+++" escape with its guard time, hang-up by closing the connection; the
// command state is platform/AtCommands. It listens only while on hook, so
// several hosts bound to one port number share the callers among the free
// nodes.
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/AtCommands.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Listener.h"
#include "platform/PortFactory.h"
#include "platform/QuietLooks.h"
#include "platform/StopSignal.h"
#include "platform/Telnet.h"

namespace vortan {

namespace {

constexpr int kSite = 9540;
constexpr size_t kInputLimit = 64 * 1024;
// What the host writes for the caller goes out in sends of about this size.
constexpr size_t kOutputLimit = 64 * 1024;
constexpr int kListenRetryMs = 1000;
constexpr int kRelistenDelayMs = 1000;

using Millis = long long;
constexpr Millis kNever = std::numeric_limits<Millis>::max();

Millis NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// "[ADDRESS:]PORT", the address optionally in brackets for IPv6.
sockaddr_storage ResolveAddress(const std::string& text, socklen_t& length) {
  std::string host, service;
  if (!SplitListenAddress(text, host, service) || std::atoi(service.c_str()) < 1)
    throw RunError{64, kSite + 1};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
    throw RunError{68, kSite + 2};
  sockaddr_storage address{};
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  length = found->ai_addrlen;
  ::freeaddrinfo(found);
  return address;
}

class ModemPort final : public Port, private ModemLine {
 public:
  ModemPort(const std::string& address_text, const PortSettings& settings,
            const LineSpec& line_spec)
      : number_(settings.number),
        connect_rate_(line_spec.Number("rate", 9600)),
        ring_ms_(std::max(line_spec.Number("ring", 6000), 10)),
        stall_ms_(line_spec.Number("stall", 60000)),
        charset_(ChosenCharset(line_spec.Has("utf8"), line_spec.Has("cp437"))),
        at_(*this, connect_rate_, line_spec.Number("guard", 1000)) {
    address_ = ResolveAddress(address_text, address_length_);
    // Listening at once shows a bad or taken address now, as a port that
    // cannot be opened, rather than as callers who never ring.
    if (!Listen()) throw RunError{68, kSite + 3};
  }

  ~ModemPort() override {
    DropConnection();
    CloseListener();
  }

  void Write(std::string_view bytes) override {
    if (!open_) return;
    // One reading of the clock serves the whole write: its bytes come at
    // one moment as far as the escape's guard time can tell.
    Millis now = NowMs();
    unsigned char escape = at_.EscapeCharacter();
    if (InDataMode() && plus_count_ != 3 &&
        (escape > 127 || bytes.find(char(escape)) == std::string_view::npos)) {
      // No escape character: the whole write is data for the caller.
      if (!bytes.empty()) {
        plus_count_ = 0;
        last_data_at_ = now;
      }
      SendToCaller(bytes);
      return;
    }
    size_t data_from = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      CheckEscape(now);
      if (InDataMode()) {
        NoteDataByte((unsigned char)bytes[i], now);
      } else {
        SendToCaller(bytes.substr(data_from, i - data_from));
        data_from = i + 1;
        CommandByte((unsigned char)bytes[i]);
      }
    }
    SendToCaller(bytes.substr(data_from));
  }

  void Flush() override {
    SendWire();
    if (peer_failed_ && line_ == Line::kOnline) CallerGone();
  }

  int Pending(int timeout_ms) override {
    if (timeout_ms > 0) Flush();  // the caller sees everything before the port waits
    Millis deadline = NowMs() + std::max(timeout_ms, 0);
    // A look without a wait may rest; one that waits reads the line.
    bool may_rest = timeout_ms <= 0;
    while (true) {
      Service(may_rest);
      may_rest = false;
      Millis now = NowMs();
      // A stop asked for ends the wait (the stop's alarm wakes the poll).
      if (Waiting() > 0 || now >= deadline || StopRequested()) break;
      Millis wait = std::min(deadline, NextTimer()) - now;
      struct pollfd p = {PollFd(), POLLIN, 0};
      ::poll(&p, p.fd >= 0 ? 1 : 0, int(std::max<Millis>(wait, 0)));
    }
    return int(std::min(Waiting(), size_t(1) << 30));
  }

  std::string Read(int count) override {
    if (Waiting() == 0) Service();
    size_t n = std::min(Waiting(), size_t(std::max(count, 0)));
    std::string out = to_host_.substr(read_at_, n);
    read_at_ += n;
    // The host reads a key at a time: what it has read goes in one move now
    // and then, not with every key.
    if (read_at_ == to_host_.size() || read_at_ >= kInputLimit / 2) {
      to_host_.erase(0, read_at_);
      consumed_ += read_at_;
      read_at_ = 0;
    }
    return out;
  }

  bool Carrier() override {
    if (open_) Service();
    return line_ == Line::kOnline;
  }

  bool KnownCarrier() override { return line_ == Line::kOnline; }

  void Close() override {
    Flush();
    open_ = false;
    consumed_ += to_host_.size();
    to_host_.clear();
    read_at_ = 0;
    at_.ClearTyped();
    // While the host does not serve the port nobody should be routed here;
    // a caller already on line (or ringing) is kept.
    CloseListener();
  }

  int NextTimerMs() override {
    Millis next = open_ ? NextTimer() : kNever;
    return next == kNever ? -1 : int(std::clamp<Millis>(next - NowMs(), 0, 1 << 30));
  }

  int PollFd() override {
    looks_.Wake();
    if (!open_) return -1;
    switch (line_) {
      case Line::kOnHook:
        return listen_fd_;
      case Line::kRinging:
        return conn_fd_;
      case Line::kOnline:
        return !command_mode_ && Waiting() < kInputLimit ? conn_fd_ : -1;
    }
    return -1;
  }

  bool Reopen(const std::string& open_text) override {
    if (ParsePortOpenText(open_text).number != number_) return false;
    open_ = true;
    // A line dropped by its caller stays busy through a reopen (the host
    // reopens to report the end of the call) until it is hung up.
    if (line_ == Line::kOnHook && armed_ && listen_fd_ < 0 && !Listen()) listen_retry_at_ = NowMs();
    return true;
  }

  int ConnectionFd() override { return line_ == Line::kOnline ? conn_fd_ : -1; }

  bool Utf8() override { return codec_ && codec_->utf8(); }

  void SetTransparent(bool on) override {
    if (codec_) codec_->SetTransparent(on);
  }

  bool Telnet() override { return line_ == Line::kOnline && codec_ && codec_->telnet(); }

 private:
  using Line = LineState;

  size_t Waiting() const { return to_host_.size() - read_at_; }
  bool InDataMode() const { return line_ == Line::kOnline && !command_mode_; }
  Millis GuardMs() const { return at_.GuardMs(); }

  // --- what the command state asks of the line ---

  LineState State() const override { return line_; }

  void ResumeData() override {
    command_mode_ = false;
    last_data_at_ = NowMs();
  }

  void HangUp() override {
    if (line_ == Line::kOnline) DropConnection();
    armed_ = true;  // the host has put the receiver down after a drop
  }

  void Rearm() override {
    armed_ = true;
    plus_count_ = 0;
  }

  void ToHost(std::string_view text) override { to_host_ += text; }

  // --- the line ---

  bool Listen() {
    listen_fd_ = ::socket(address_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // A short queue: what waits in it when this node goes off hook is lost.
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address_), address_length_) < 0 ||
        ::listen(listen_fd_, 1) < 0) {
      CloseListener();
      return false;
    }
    return true;
  }

  void CloseListener() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
  }

  void DropConnection() {
    // What the host wrote before it hung up still reaches the caller.
    SendWire();
    if (conn_fd_ >= 0) {
      ::shutdown(conn_fd_, SHUT_RDWR);
      ::close(conn_fd_);
    }
    conn_fd_ = -1;
    codec_.reset();
    line_ = Line::kOnHook;
    command_mode_ = true;
    plus_count_ = 0;
    // A host hangs up and then lets the line go; a caller taken in that
    // moment would be cut off at once, so the line rests before it listens.
    listen_retry_at_ = NowMs() + kRelistenDelayMs;
  }

  // With `may_rest`, the caller's bytes are looked for only when the last
  // look to find nothing was long enough ago (platform/QuietLooks.h).
  void Service(bool may_rest = false) {
    if (!open_) return;
    Millis now = NowMs();
    CheckEscape(now);
    if (line_ == Line::kOnHook && armed_ && listen_fd_ < 0 && now >= listen_retry_at_) {
      if (!Listen()) listen_retry_at_ = now + kListenRetryMs;
    }
    if (line_ == Line::kOnHook && listen_fd_ >= 0) Accept(now);
    if (line_ == Line::kRinging) {
      ReadCaller(nullptr);
      if (line_ == Line::kRinging && now >= next_ring_at_) Ring(now);
    }
    if (InDataMode() && Waiting() < kInputLimit && !(may_rest && looks_.Resting()))
      looks_.Looked(ReadCaller(&to_host_));
    // The detection's deadlines pass even when the caller sends nothing.
    if (line_ == Line::kOnline && codec_ && codec_->Detecting()) codec_->Tick(to_host_);
  }

  // When the next of the line's own timers is due, or kNever: a line with
  // none waits for its descriptors alone.
  Millis NextTimer() const {
    Millis next = kNever;
    if (plus_count_ == 3 && InDataMode()) next = std::min(next, escape_at_);
    if (line_ == Line::kRinging) next = std::min(next, next_ring_at_);
    if (line_ == Line::kOnHook && armed_ && listen_fd_ < 0) next = std::min(next, listen_retry_at_);
    if (line_ == Line::kOnline && codec_ && codec_->Detecting())
      next = std::min(next, NowMs() + codec_->DetectWaitMs());
    return next;
  }

  void Accept(Millis now) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or the like: a listener that stays readable
      // would keep poll from waiting, so step back and try again later.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
        CloseListener();
        listen_retry_at_ = now + kListenRetryMs;
      }
      return;
    }
    // Busy from now on: the next caller goes to another node or is refused.
    CloseListener();
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    conn_fd_ = fd;
    codec_ = std::make_unique<LineCodec>(true, charset_, [this](std::string_view b) { ToPeer(b); });
    line_ = Line::kRinging;
    ring_count_ = 0;
    next_ring_at_ = now;
  }

  void Ring(Millis now) {
    // A ring is reported again only once the host has read the last report.
    // While the host is busy resetting the modem it reads nothing; short
    // ring= periods would pile up RINGs past what its modem dialogue takes
    // in, and it would hang up on the caller it was about to answer.
    if (consumed_ + read_at_ >= ring_reported_to_) {
      at_.Report(ModemResult::kRing);
      ring_reported_to_ = consumed_ + to_host_.size();
    }
    ++ring_count_;
    next_ring_at_ = now + ring_ms_;
    if (at_.AnswerRings() > 0 && ring_count_ >= at_.AnswerRings()) Answer();
  }

  void Answer() override {
    line_ = Line::kOnline;
    command_mode_ = false;
    peer_failed_ = false;
    last_data_at_ = NowMs();
    plus_count_ = 0;
    codec_->Start();
    at_.Report(ModemResult::kConnect);
    if (peer_failed_) CallerGone();
  }

  // Reads what the caller sent: keys go to `keys`, or nowhere while the
  // call is still ringing (negotiation replies are sent either way).
  // False when nothing had come.
  bool ReadCaller(std::string* keys) {
    char buf[4096];
    ssize_t r = ::recv(conn_fd_, buf, sizeof buf, 0);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (r > 0) {
      std::string discard;
      codec_->Decode(std::string_view(buf, size_t(r)), keys ? *keys : discard);
      if (!peer_failed_) return true;
    }
    CallerGone();
    return true;
  }

  void CallerGone() {
    bool was_online = line_ == Line::kOnline;
    DropConnection();
    if (was_online) {
      at_.Report(ModemResult::kNoCarrier);
      // The line stays busy until the host hangs up, resets or reopens the
      // port: a new caller must not be answered by a host about to send ATH.
      armed_ = false;
      // Until then what the host still sends for the caller meets the
      // command state; echoing it, or answering the commands it happens to
      // contain, would hand the host's own output back as if typed.
      at_.Mute();
    }
  }

  // The host's first words for the caller wait until the detection knows
  // the caller's charset: the caller's answers are there in moments, and a
  // caller who answers nothing waits the detection's second at most.
  void SettleCharset() {
    while (line_ == Line::kOnline && codec_ && codec_->Detecting()) {
      struct pollfd p = {conn_fd_, POLLIN, 0};
      ::poll(&p, 1, codec_->DetectWaitMs());
      ReadCaller(&to_host_);  // the caller may be gone: then there is no codec
      if (codec_) codec_->Tick(to_host_);
    }
  }

  // The host's data is gathered; what the line says by itself (telnet
  // answers, the detection's probe) goes out at once, after it in order.
  void ToPeer(std::string_view bytes) {
    if (conn_fd_ < 0 || peer_failed_) return;
    wire_.append(bytes);
    if (!gathering_ || wire_.size() >= kOutputLimit) SendWire();
  }

  void SendWire() {
    if (wire_.empty()) return;
    if (conn_fd_ >= 0 && !peer_failed_ && !WriteFully(conn_fd_, wire_, stall_ms_))
      peer_failed_ = true;
    EmptySent(wire_, kOutputLimit);
  }

  void SendToCaller(std::string_view data) {
    if (data.empty() || !codec_) return;
    SettleCharset();
    if (!codec_) return;
    gathering_ = true;
    codec_->Encode(data);
    gathering_ = false;
    if (peer_failed_) CallerGone();
  }

  // --- the escape: guard time, three escape characters, guard time ---

  void NoteDataByte(unsigned char c, Millis now) {
    if (at_.EscapeCharacter() <= 127 && c == at_.EscapeCharacter()) {
      if (plus_count_ == 0) {
        if (now - last_data_at_ >= GuardMs()) plus_count_ = 1;
      } else if (plus_count_ < 3 && now - last_data_at_ < GuardMs()) {
        ++plus_count_;
      } else {
        plus_count_ = 0;
      }
      if (plus_count_ == 3) escape_at_ = now + GuardMs();
    } else {
      plus_count_ = 0;
    }
    last_data_at_ = now;
  }

  void CheckEscape(Millis now) {
    if (plus_count_ != 3 || now < escape_at_ || !InDataMode()) return;
    plus_count_ = 0;
    command_mode_ = true;
    SendWire();  // the data before the escape, the caller's last
    at_.Report(ModemResult::kOk);
  }

  // --- command state ---

  // The modem echoes what the host types to it, as long as the host reads.
  void CommandByte(unsigned char c) {
    if (at_.Echoes() && Waiting() < kInputLimit) to_host_.push_back(char(c));
    at_.Byte(c);
  }

  // settings
  int number_;
  int connect_rate_;
  int ring_ms_;
  int stall_ms_;
  Charset charset_;
  sockaddr_storage address_{};
  socklen_t address_length_ = 0;

  // the line
  bool open_ = true;
  bool armed_ = true;  // may listen while on hook
  Line line_ = Line::kOnHook;
  bool command_mode_ = true;
  int listen_fd_ = -1;
  int conn_fd_ = -1;
  std::unique_ptr<LineCodec> codec_;
  bool peer_failed_ = false;
  std::string wire_;        // bytes for the caller not yet sent
  bool gathering_ = false;  // encoding the host's data, which may wait in `wire_`
  Millis listen_retry_at_ = 0;
  int ring_count_ = 0;
  Millis next_ring_at_ = 0;

  AtCommands at_;  // the command state
  QuietLooks looks_;

  // the escape
  int plus_count_ = 0;
  Millis last_data_at_ = 0;
  Millis escape_at_ = 0;

  std::string to_host_;  // result codes, echo, or the caller's keys
  size_t read_at_ = 0;   // what of it the host has read
  // Counted from the port's start: the bytes dropped from the front of
  // `to_host_`, and where the last RING report ended.
  size_t consumed_ = 0;
  size_t ring_reported_to_ = 0;
};

}  // namespace

std::unique_ptr<Port> OpenModemPort(const std::string& address, const PortSettings& settings,
                                    const LineSpec& line_spec) {
  return std::make_unique<ModemPort>(address, settings, line_spec);
}

}  // namespace vortan
