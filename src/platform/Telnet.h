// What passes between a caller's connection and the host's bytes: telnet
// negotiation and IAC escaping (through libtelnet), one Enter for CR LF,
// CR NUL, a lone CR or a lone LF, and the optional CP437 <-> UTF-8
// translation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace vortan {

class LineCodec {
 public:
  // `to_peer` receives every byte for the connection (escaped data and
  // negotiation replies alike).
  LineCodec(bool telnet, bool utf8, std::function<void(std::string_view)> to_peer);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // Offers the options a caller expects from a host: WILL ECHO, WILL
  // SUPPRESS-GO-AHEAD, BINARY both ways.
  void Start();
  // Appends the keys in `from_peer` to `keys`: never more bytes than came in.
  void Decode(std::string_view from_peer, std::string& keys);
  void Encode(std::string_view from_host);
  bool telnet() const { return telnet_ != nullptr; }
  bool utf8() const { return utf8_; }

 private:
  // Where the caller's stream stands, as far as keeping subnegotiations
  // away from libtelnet needs to know: data, after IAC, before the option
  // of WILL, WONT, DO or DONT, inside a subnegotiation, after IAC in one.
  enum class Stage : unsigned char { kData, kIac, kOption, kSub, kSubIac };
  void AfterIac(unsigned char c, std::string& pass);

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void DeliverData(std::string_view data);
  void DeliverKey(unsigned char c);

  telnet_t* telnet_ = nullptr;
  bool utf8_;
  std::function<void(std::string_view)> to_peer_;
  std::string* keys_ = nullptr;  // the output of the Decode call in progress
  Stage stage_ = Stage::kData;
  bool after_cr_ = false;
  bool binary_out_ = false;  // the caller agreed to binary from us: a lone CR needs no NUL
  // A UTF-8 sequence in progress.
  unsigned utf8_code_ = 0;
  int utf8_left_ = 0;
};

// The CP437 byte for a Unicode code point, or '?' when it has none.
unsigned char Cp437FromCodePoint(unsigned code_point);

}  // namespace vortan
