// Telnet handling for callers through libtelnet, the Enter rule, the
// translation between CP437 and UTF-8, and the detection of which of the
// two a caller's terminal shows.
#include "platform/Telnet.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

// clang-format off
#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>
// clang-format on

#include "platform/Cp437.h"

namespace vortan {

namespace {

constexpr unsigned char kCharsetOption = 42;
constexpr unsigned char kCharsetRequest = 1;
constexpr unsigned char kCharsetAccepted = 2;
constexpr unsigned char kCharsetRejected = 3;
constexpr size_t kSubnegotiationLimit = 256;
constexpr size_t kHeldLimit = 64 * 1024;

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
// While detecting, the caller may also tell its terminal type and agree
// on a character set.
const telnet_telopt_t kDetectOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {kCharsetOption, TELNET_WILL, TELNET_DO},       {-1, 0, 0},
};

// What the probe prints between its two cursor-position requests: é in
// UTF-8. A UTF-8 terminal shows one character, a CP437 one two (├⌐).
const char kProbe[] = "\x1b[6n\xC3\xA9\x1b[6n";

long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

bool IsUtf8Name(const std::string& upper) {
  return upper == "UTF-8" || upper == "UTF8";
}

bool IsCp437Name(const std::string& upper) {
  return upper == "IBM437" || upper == "IBM-437" || upper == "CP437" || upper == "437";
}

// Terminal types that BBS terminal programs report and that show CP437.
bool IsCp437Terminal(const std::string& upper) {
  for (const char* name : {"ANSI", "ANSI-BBS", "PCANSI", "PC-ANSI", "SCOANSI", "SYNCTERM", "CTERM"})
    if (upper == name) return true;
  return false;
}

// How far an ESC [ row ; column R report has come: still partial, whole,
// or not a report after all.
enum class ReportState { kPartial, kWhole, kBroken };
ReportState ReadReport(const std::string& r, int& row, int& column) {
  if (r.size() < 2) return ReportState::kPartial;
  if (r[1] != '[' || r.size() > 12) return ReportState::kBroken;
  int numbers[2] = {0, 0};
  int at = 0;
  bool digits = false;
  for (size_t i = 2; i < r.size(); ++i) {
    char c = r[i];
    if (c >= '0' && c <= '9') {
      numbers[at] = numbers[at] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && at == 0 && digits) {
      at = 1;
      digits = false;
    } else if (c == 'R' && at == 1 && digits && i + 1 == r.size()) {
      row = numbers[0];
      column = numbers[1];
      return ReportState::kWhole;
    } else {
      return ReportState::kBroken;
    }
  }
  return ReportState::kPartial;
}

using ReverseTable = std::array<std::pair<uint32_t, uint8_t>, 128>;

ReverseTable BuildReverseTable() {
  ReverseTable table{};
  for (int c = 128; c < 256; ++c) {
    std::string u;
    AppendUtf8(u, (unsigned char)c);
    uint32_t cp = 0;
    if (u.size() == 2) cp = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    if (u.size() == 3) cp = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    table[c - 128] = {cp, uint8_t(c)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

unsigned char Cp437FromCodePoint(unsigned code_point) {
  if (code_point < 128) return (unsigned char)code_point;
  static const ReverseTable kTable = BuildReverseTable();
  auto it =
      std::lower_bound(kTable.begin(), kTable.end(), std::pair<uint32_t, uint8_t>(code_point, 0));
  if (it != kTable.end() && it->first == code_point) return it->second;
  return '?';
}

LineCodec::LineCodec(bool telnet, bool utf8, ToPeer to_peer)
    : LineCodec(telnet, utf8 ? Charset::kUtf8 : Charset::kCp437, std::move(to_peer)) {}

LineCodec::LineCodec(bool telnet, Charset charset, ToPeer to_peer, NowMs now)
    : utf8_(charset == Charset::kUtf8), to_peer_(std::move(to_peer)), now_(std::move(now)) {
  if (!now_) now_ = SteadyMs;
  detect_ = charset == Charset::kDetect;
  const telnet_telopt_t* options = charset == Charset::kDetect ? kDetectOptions : kOptions;
  if (telnet) telnet_ = telnet_init(options, &LineCodec::OnEvent, 0, this);
}

LineCodec::~LineCodec() {
  if (telnet_) telnet_free(telnet_);
}

void LineCodec::Start() {
  bool detect = detect_ && started_ms_ == 0;
  if (telnet_) {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  }
  if (!detect) return;
  started_ms_ = std::max(now_(), 1LL);
  if (!telnet_) {
    SendProbe();
    return;
  }
  // The terminal type goes last: once it is answered, the client has also
  // taken in the echo it now leaves to the host, and a terminal behind it
  // answers the probe in character mode.
  phase_ = Phase::kTelnet;
  charset_ = Ask::kAsked;
  terminal_type_ = Ask::kAsked;
  telnet_negotiate(telnet_, TELNET_WILL, kCharsetOption);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

int LineCodec::DetectWaitMs() const {
  long long deadline = started_ms_ + (phase_ == Phase::kTelnet ? kTelnetAnswerMs : kDetectMs);
  return int(std::clamp(deadline - now_(), 0LL, kDetectMs));
}

void LineCodec::Tick(std::string& keys) {
  if (!Detecting()) return;
  keys_ = &keys;
  Advance();
  if (!Detecting()) FlushReport();
  keys_ = nullptr;
}

void LineCodec::SendRaw(std::string_view bytes) {
  if (telnet_) {
    telnet_send(telnet_, bytes.data(), bytes.size());
  } else {
    to_peer_(bytes);
  }
}

void LineCodec::Advance() {
  long long now = now_();
  if (phase_ == Phase::kTelnet) {
    bool answered = terminal_type_ == Ask::kAnswered && charset_ == Ask::kAnswered;
    if (answered || now >= started_ms_ + kTelnetAnswerMs) SendProbe();
  }
  if (phase_ != Phase::kCursor) return;
  if (reports_ >= 2) {
    int moved = column_[1] - column_[0];
    if (row_[0] == row_[1] && moved == 1) return Decide(true);
    if (row_[0] == row_[1] && moved == 2) return Decide(false);
    return Decide(utf8_);
  }
  if (now >= started_ms_ + kDetectMs) Decide(utf8_);
}

void LineCodec::SendProbe() {
  phase_ = Phase::kCursor;
  probe_sent_ = true;
  reports_due_ += 2;
  SendRaw(kProbe);
}

void LineCodec::OnReport(int row, int column) {
  if (phase_ != Phase::kCursor || reports_ >= 2) return;  // a late one: swallowed
  row_[reports_] = row;
  column_[reports_] = column;
  ++reports_;
  Advance();
}

void LineCodec::Decide(bool utf8) {
  utf8_ = utf8;
  phase_ = Phase::kDone;
  if (probe_sent_) {
    // What the probe printed goes again: blanks over it, the cursor back.
    if (reports_ > 0) {
      std::string home = "\x1b[" + std::to_string(row_[0]) + ";" + std::to_string(column_[0]) + "H";
      SendRaw(home + "  " + home);
    } else {
      SendRaw("\b\b  \b\b");
    }
  }
  std::string held;
  held.swap(held_);
  for (char c : held) DeliverKey((unsigned char)c);
}

void LineCodec::Decode(std::string_view from_peer, std::string& keys) {
  keys_ = &keys;
  if (!telnet_ && transparent_ && !Detecting()) {
    keys.append(from_peer);
  } else if (!telnet_) {
    for (char c : from_peer) TakeByte((unsigned char)c);
  } else {
    DecodeTelnet(from_peer);
  }
  if (Detecting()) {
    Advance();
  }
  // A report is read whole within one arrival once the detection is over,
  // so a lone Esc the caller types is not kept back.
  if (!Detecting()) FlushReport();
  keys_ = nullptr;
}

void LineCodec::DecodeTelnet(std::string_view from_peer) {
  // Subnegotiations never reach libtelnet: it would start inflating
  // compressed data at an unasked-for COMPRESS2 marker, and let the rest
  // of an overlong one through as data. Those of the options the
  // detection asked about are read here; everything else passes as it
  // came.
  std::string pass;
  pass.reserve(from_peer.size());
  for (char ch : from_peer) {
    unsigned char c = (unsigned char)ch;
    switch (stage_) {
      case Stage::kData:
        if (c == TELNET_IAC) {
          stage_ = Stage::kIac;  // held back until the command shows
        } else {
          pass.push_back(ch);
        }
        break;
      case Stage::kIac:
        AfterIac(c, pass);
        break;
      case Stage::kOption:
        pass.push_back(ch);
        stage_ = Stage::kData;
        OnAnswer(command_, c);
        break;
      case Stage::kSub:
        if (c == TELNET_IAC) {
          stage_ = Stage::kSubIac;
        } else {
          KeepSub(c);
        }
        break;
      case Stage::kSubIac:
        if (c == TELNET_SE) {
          stage_ = Stage::kData;
          if (sub_kept_) Subnegotiation();
          sub_.clear();
        } else if (c == TELNET_IAC) {
          stage_ = Stage::kSub;  // an escaped 255 inside
          KeepSub(c);
        } else {
          // Any other command ends a broken subnegotiation and counts.
          AfterIac(c, pass);
        }
        break;
    }
  }
  telnet_recv(telnet_, pass.data(), pass.size());
}

void LineCodec::KeepSub(unsigned char c) {
  if (sub_.empty() && !sub_kept_) {
    // The first byte names the option: only the asked-about ones are kept.
    sub_kept_ = (c == TELNET_TELOPT_TTYPE && terminal_type_ == Ask::kFurther) ||
                (c == kCharsetOption && charset_ != Ask::kAnswered);
    if (!sub_kept_) return;
  }
  if (!sub_kept_) return;
  if (sub_.size() < kSubnegotiationLimit) {
    sub_.push_back(char(c));
  } else {
    sub_kept_ = false;  // overlong: not an answer
    sub_.clear();
  }
}

void LineCodec::Subnegotiation() {
  sub_kept_ = false;
  if (sub_.size() < 2) return;
  unsigned char option = (unsigned char)sub_[0];
  unsigned char command = (unsigned char)sub_[1];
  std::string rest = sub_.substr(2);
  if (option == TELNET_TELOPT_TTYPE && command == TELNET_TTYPE_IS) return OnTerminalType(rest);
  if (option != kCharsetOption) return;
  if (command == kCharsetRequest) return OnCharsetRequest(rest);
  if (command != kCharsetAccepted && command != kCharsetRejected) return;
  charset_ = Ask::kAnswered;
  if (command == kCharsetAccepted && Detecting()) {
    std::string name = Upper(rest);
    if (IsUtf8Name(name)) return Decide(true);
    if (IsCp437Name(name)) return Decide(false);
  }
  if (Detecting()) Advance();
}

void LineCodec::OnTerminalType(const std::string& name) {
  terminal_type_ = Ask::kAnswered;
  if (!Detecting()) return;
  std::string upper = Upper(name);
  if (IsCp437Terminal(upper)) return Decide(false);
  if (upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos)
    return Decide(true);
  Advance();  // a type that tells nothing of the charset: the probe decides
}

// The caller asks the host to choose from its list: UTF-8 before CP437.
void LineCodec::OnCharsetRequest(const std::string& list) {
  std::string text = list;
  if (text.compare(0, 7, "[TTABLE") == 0) return;  // translation tables: not taken
  if (text.empty()) return;
  char separator = text[0];
  std::string utf8_name, cp437_name;
  size_t at = 1;
  while (at <= text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    if (utf8_name.empty() && IsUtf8Name(Upper(name))) utf8_name = name;
    if (cp437_name.empty() && IsCp437Name(Upper(name))) cp437_name = name;
    at = end + 1;
  }
  std::string chosen = !utf8_name.empty() ? utf8_name : cp437_name;
  std::string reply(1, char(chosen.empty() ? kCharsetRejected : kCharsetAccepted));
  reply += chosen;
  telnet_subnegotiation(telnet_, kCharsetOption, reply.data(), reply.size());
  if (chosen.empty() || !Detecting()) return;
  charset_ = Ask::kAnswered;
  Decide(!utf8_name.empty());
}

void LineCodec::AfterIac(unsigned char c, std::string& pass) {
  if (c == TELNET_SB) {
    stage_ = Stage::kSub;
    sub_.clear();
    sub_kept_ = false;
    return;
  }
  pass.push_back(char(TELNET_IAC));
  pass.push_back(char(c));
  bool negotiation = c == TELNET_WILL || c == TELNET_WONT || c == TELNET_DO || c == TELNET_DONT;
  stage_ = negotiation ? Stage::kOption : Stage::kData;
  command_ = c;
}

// The caller's answer to an option the detection asked about. The
// replies sent here need nothing from libtelnet: an answer to the host's
// own offer is not answered again.
void LineCodec::OnAnswer(unsigned char command, unsigned char option) {
  if (option == TELNET_TELOPT_TTYPE && terminal_type_ == Ask::kAsked) {
    if (command == TELNET_WILL) {
      terminal_type_ = Ask::kFurther;
      static const char kSend[] = {char(TELNET_TTYPE_SEND)};
      telnet_subnegotiation(telnet_, TELNET_TELOPT_TTYPE, kSend, sizeof kSend);
    } else if (command == TELNET_WONT) {
      terminal_type_ = Ask::kAnswered;
    }
  } else if (option == kCharsetOption && charset_ == Ask::kAsked) {
    if (command == TELNET_DO) {
      // The list the host can show, UTF-8 first.
      static const char kRequest[] = "\x01;UTF-8;IBM437";
      charset_ = Ask::kFurther;
      telnet_subnegotiation(telnet_, kCharsetOption, kRequest, sizeof kRequest - 1);
    } else if (command == TELNET_DONT) {
      charset_ = Ask::kAnswered;
    }
  } else {
    return;
  }
  if (Detecting()) Advance();
}

namespace {

// Whether telnet would send these bytes unchanged: no IAC, and without
// binary no CR that is not followed by LF in the same write (a CR at the
// end is padded, whatever comes next).
bool PassesAsItIs(std::string_view bytes, bool binary) {
  if (bytes.find('\xFF') != std::string_view::npos) return false;
  if (binary) return true;
  for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1))
    if (at + 1 >= bytes.size() || bytes[at + 1] != '\n') return false;
  return true;
}

}  // namespace

void LineCodec::Encode(std::string_view from_host) {
  if (transparent_) return EncodeTransparent(from_host);
  // Most of what the host sends needs nothing done to it: no translation,
  // no IAC to double, no lone CR to pad.
  if (!utf8_ && (!telnet_ || PassesAsItIs(from_host, binary_out_))) {
    to_peer_(from_host);
    return;
  }
  std::string out;
  if (utf8_) {
    out.reserve(from_host.size());
    for (char c : from_host) AppendUtf8(out, (unsigned char)c);
  } else {
    out.assign(from_host);
  }
  if (!telnet_) {
    to_peer_(out);
    return;
  }
  if (!binary_out_) {
    // Without binary a lone CR is CR NUL on the wire.
    std::string nvt;
    nvt.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
      nvt.push_back(out[i]);
      if (out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\n')) nvt.push_back('\0');
    }
    out.swap(nvt);
  }
  telnet_send(telnet_, out.data(), out.size());
}

void LineCodec::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* codec = static_cast<LineCodec*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      codec->DeliverData(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_SEND:
      codec->to_peer_(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) codec->binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) codec->binary_out_ = false;
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) codec->binary_in_ = true;
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) codec->binary_in_ = false;
      break;
    default:
      // Commands and protocol errors from the caller carry nothing the host
      // uses; a broken sequence is simply dropped.
      break;
  }
}

void LineCodec::DeliverData(std::string_view data) {
  if (transparent_ && !Detecting()) return DeliverTransparent(data);
  for (char ch : data) TakeByte((unsigned char)ch);
}

// The caller's data byte by byte: the answers to the cursor-position
// requests are taken out wherever they come, never to be read as keys.
void LineCodec::TakeByte(unsigned char c) {
  if (report_.empty()) {
    if (c == 0x1B && reports_due_ > 0) {
      report_.push_back(char(c));
    } else if (telnet_) {
      EnterRule(c);
    } else {
      DeliverKey(c);
    }
    return;
  }
  report_.push_back(char(c));
  int row = 0, column = 0;
  switch (ReadReport(report_, row, column)) {
    case ReportState::kPartial:
      return;
    case ReportState::kWhole:
      report_.clear();
      --reports_due_;
      OnReport(row, column);
      return;
    case ReportState::kBroken: {
      // Keys after all: the Esc as itself, the rest looked at again.
      std::string bytes;
      bytes.swap(report_);
      telnet_ ? EnterRule(0x1B) : DeliverKey(0x1B);
      for (size_t i = 1; i < bytes.size(); ++i) TakeByte((unsigned char)bytes[i]);
      return;
    }
  }
}

void LineCodec::FlushReport() {
  if (report_.empty()) return;
  std::string bytes;
  bytes.swap(report_);
  for (char c : bytes) telnet_ ? EnterRule((unsigned char)c) : DeliverKey((unsigned char)c);
}

void LineCodec::EnterRule(unsigned char c) {
  if (after_cr_) {
    after_cr_ = false;
    if (c == '\n' || c == '\0') return;
  }
  if (c == '\r') after_cr_ = true;
  if (c == '\n') c = '\r';  // a lone LF is how some clients send Enter
  DeliverKey(c);
}

void LineCodec::DeliverKey(unsigned char c) {
  if (!keys_) return;
  if (Detecting()) {
    // Which code page these bytes are is not known yet.
    if (held_.size() < kHeldLimit) held_.push_back(char(c));
    return;
  }
  if (!utf8_) {
    keys_->push_back(char(c));
    return;
  }
  if (utf8_left_ > 0) {
    if ((c & 0xC0) == 0x80) {
      utf8_code_ = (utf8_code_ << 6) | (c & 0x3F);
      if (--utf8_left_ == 0) keys_->push_back(char(Cp437FromCodePoint(utf8_code_)));
      return;
    }
    // A broken sequence: one '?' for it, and the byte starts afresh.
    utf8_left_ = 0;
    keys_->push_back('?');
  }
  if (c < 0x80) {
    keys_->push_back(char(c));
  } else if (c >= 0xC2 && c <= 0xDF) {
    utf8_code_ = c & 0x1F;
    utf8_left_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    utf8_code_ = c & 0x0F;
    utf8_left_ = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    utf8_code_ = c & 0x07;
    utf8_left_ = 3;
  } else {
    keys_->push_back('?');
  }
}

void LineCodec::SetTransparent(bool on) {
  transparent_ = on;
  transparent_cr_ = false;
  after_cr_ = false;
  utf8_left_ = 0;
}

void LineCodec::DeliverTransparent(std::string_view data) {
  if (!keys_) return;
  if (binary_in_) {
    keys_->append(data);
    return;
  }
  for (char c : data) {
    bool drop = transparent_cr_ && c == '\0';
    transparent_cr_ = c == '\r';
    if (!drop) keys_->push_back(c);
  }
}

void LineCodec::EncodeTransparent(std::string_view from_host) {
  if (!telnet_) {
    to_peer_(from_host);
    return;
  }
  if (binary_out_ || from_host.find('\r') == std::string_view::npos) {
    telnet_send(telnet_, from_host.data(), from_host.size());
    return;
  }
  // Without binary every CR is CR NUL, so that a CR LF in the data is not
  // read as a line end and comes out as it went in.
  std::string nvt;
  nvt.reserve(from_host.size() + 16);
  for (char c : from_host) {
    nvt.push_back(c);
    if (c == '\r') nvt.push_back('\0');
  }
  telnet_send(telnet_, nvt.data(), nvt.size());
}

}  // namespace vortan
