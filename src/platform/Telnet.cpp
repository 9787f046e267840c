// Telnet handling for callers through libtelnet, the Enter rule and the
// translation between CP437 and UTF-8 for ports with the utf8 option.
#include "platform/Telnet.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

// clang-format off
#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>
// clang-format on

#include "platform/Cp437.h"

namespace vortan {

namespace {

const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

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

LineCodec::LineCodec(bool telnet, bool utf8, std::function<void(std::string_view)> to_peer)
    : utf8_(utf8), to_peer_(std::move(to_peer)) {
  if (telnet) telnet_ = telnet_init(kOptions, &LineCodec::OnEvent, 0, this);
}

LineCodec::~LineCodec() {
  if (telnet_) telnet_free(telnet_);
}

void LineCodec::Start() {
  if (!telnet_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void LineCodec::Decode(std::string_view from_peer, std::string& keys) {
  if (!telnet_) {
    keys_ = &keys;
    for (char c : from_peer) DeliverKey((unsigned char)c);
    keys_ = nullptr;
    return;
  }
  // The host agrees to no option that has subnegotiations, so none reaches
  // libtelnet: it would start inflating compressed data at an unasked-for
  // COMPRESS2 marker, and let the rest of an overlong one through as data.
  // Everything else passes as it came.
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
        break;
      case Stage::kSub:
        if (c == TELNET_IAC) stage_ = Stage::kSubIac;
        break;
      case Stage::kSubIac:
        if (c == TELNET_SE) {
          stage_ = Stage::kData;
        } else if (c == TELNET_IAC) {
          stage_ = Stage::kSub;  // an escaped 255 inside
        } else {
          // Any other command ends a broken subnegotiation and counts.
          AfterIac(c, pass);
        }
        break;
    }
  }
  keys_ = &keys;
  telnet_recv(telnet_, pass.data(), pass.size());
  keys_ = nullptr;
}

void LineCodec::AfterIac(unsigned char c, std::string& pass) {
  if (c == TELNET_SB) {
    stage_ = Stage::kSub;
    return;
  }
  pass.push_back(char(TELNET_IAC));
  pass.push_back(char(c));
  bool negotiation = c == TELNET_WILL || c == TELNET_WONT || c == TELNET_DO || c == TELNET_DONT;
  stage_ = negotiation ? Stage::kOption : Stage::kData;
}

void LineCodec::Encode(std::string_view from_host) {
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
    default:
      // Commands and protocol errors from the caller carry nothing the host
      // uses; a broken sequence is simply dropped.
      break;
  }
}

void LineCodec::DeliverData(std::string_view data) {
  for (char ch : data) {
    unsigned char c = (unsigned char)ch;
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n' || c == '\0') continue;
    }
    if (c == '\r') after_cr_ = true;
    if (c == '\n') c = '\r';  // a lone LF is how some clients send Enter
    DeliverKey(c);
  }
}

void LineCodec::DeliverKey(unsigned char c) {
  if (!keys_) return;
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

}  // namespace vortan
