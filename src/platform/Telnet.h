// What passes between a caller's connection and the host's bytes: telnet
// negotiation and IAC escaping (through libtelnet), one Enter for CR LF,
// CR NUL, a lone CR or a lone LF, the CP437 <-> UTF-8 translation, and
// finding out at the start of a call which of the two the caller's
// terminal shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace vortan {

// What the caller's terminal takes: set by the port's `utf8` or `cp437`
// option, or found out when the call starts.
enum class Charset : unsigned char { kCp437, kUtf8, kDetect };
inline Charset ChosenCharset(bool utf8_option, bool cp437_option) {
  if (utf8_option) return Charset::kUtf8;
  return cp437_option ? Charset::kCp437 : Charset::kDetect;
}

class LineCodec {
 public:
  using ToPeer = std::function<void(std::string_view)>;
  // Milliseconds on a monotonic clock.
  using NowMs = std::function<long long()>;

  // How long the detection waits: for the answers to the telnet options,
  // and in all, from Start. A caller whose terminal answers nothing waits
  // no longer than the second for the greeting.
  static constexpr long long kTelnetAnswerMs = 400;
  static constexpr long long kDetectMs = 1000;

  // `to_peer` receives every byte for the connection (escaped data and
  // negotiation replies alike).
  LineCodec(bool telnet, bool utf8, ToPeer to_peer);
  LineCodec(bool telnet, Charset charset, ToPeer to_peer, NowMs now = nullptr);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // Offers the options a caller expects from a host: WILL ECHO, WILL
  // SUPPRESS-GO-AHEAD, BINARY both ways; and with Charset::kDetect starts
  // the detection (WILL CHARSET and DO TERMINAL-TYPE on telnet, then the
  // cursor-position probe).
  void Start();
  // Appends the keys in `from_peer` to `keys`: never more bytes than came
  // in. Keys typed while the detection runs are held and appended once it
  // has decided.
  void Decode(std::string_view from_peer, std::string& keys);
  // Runs the detection's clock: past its deadlines it goes on or decides,
  // and the keys it held go to `keys`.
  void Tick(std::string& keys);
  bool Detecting() const { return phase_ == Phase::kTelnet || phase_ == Phase::kCursor; }
  // How long until Tick has work next; meaningful while Detecting.
  int DetectWaitMs() const;
  void Encode(std::string_view from_host);
  // While a file transfer or a door program has the line, bytes pass as
  // they are both ways: no Enter rule and no code page translation. Only
  // the telnet layer is undone: commands, doubled IAC, and the NUL after
  // CR in a direction the caller did not make binary.
  void SetTransparent(bool on);
  bool transparent() const { return transparent_; }
  bool telnet() const { return telnet_ != nullptr; }
  bool utf8() const { return utf8_; }

 private:
  // Where the caller's stream stands, as far as keeping subnegotiations
  // away from libtelnet needs to know: data, after IAC, before the option
  // of WILL, WONT, DO or DONT, inside a subnegotiation, after IAC in one.
  enum class Stage : unsigned char { kData, kIac, kOption, kSub, kSubIac };
  // The detection: off (the charset was set), waiting for the telnet
  // answers, waiting for the cursor reports, decided.
  enum class Phase : unsigned char { kOff, kTelnet, kCursor, kDone };
  // One telnet option the detection asked about: asked, asked further
  // (TERMINAL-TYPE SEND, a CHARSET REQUEST), answered or refused.
  enum class Ask : unsigned char { kAsked, kFurther, kAnswered };

  void DecodeTelnet(std::string_view from_peer);
  void AfterIac(unsigned char c, std::string& pass);
  void OnAnswer(unsigned char command, unsigned char option);
  void KeepSub(unsigned char c);
  void Subnegotiation();
  void OnTerminalType(const std::string& name);
  void OnCharsetRequest(const std::string& list);
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void DeliverData(std::string_view data);
  void TakeByte(unsigned char c);
  void EnterRule(unsigned char c);
  void DeliverKey(unsigned char c);
  void DeliverTransparent(std::string_view data);
  void EncodeTransparent(std::string_view from_host);

  void SendRaw(std::string_view bytes);
  void Advance();
  void SendProbe();
  void OnReport(int row, int column);
  void Decide(bool utf8);
  void FlushReport();

  telnet_t* telnet_ = nullptr;
  bool utf8_;
  ToPeer to_peer_;
  NowMs now_;
  std::string* keys_ = nullptr;  // the output of the Decode or Tick call in progress
  Stage stage_ = Stage::kData;
  unsigned char command_ = 0;  // the command after the last IAC
  bool after_cr_ = false;
  bool binary_out_ = false;  // the caller agreed to binary from us: a lone CR needs no NUL
  bool binary_in_ = false;   // the caller sends binary: a CR of its is followed by no NUL
  bool transparent_ = false;
  bool transparent_cr_ = false;  // the last transparent byte was a CR from a non-binary caller
  // A UTF-8 sequence in progress.
  unsigned utf8_code_ = 0;
  int utf8_left_ = 0;

  // A subnegotiation being read, kept only for the options the detection
  // asked about and only up to a bound.
  std::string sub_;
  bool sub_kept_ = false;

  bool detect_ = false;  // Start begins the detection
  Phase phase_ = Phase::kOff;
  long long started_ms_ = 0;
  Ask terminal_type_ = Ask::kAnswered;
  Ask charset_ = Ask::kAnswered;
  // Cursor reports (ESC [ row ; column R) asked for and not yet come, the
  // one being read, and the first two positions.
  int reports_due_ = 0;
  std::string report_;
  int reports_ = 0;
  int row_[2] = {0, 0};
  int column_[2] = {0, 0};
  bool probe_sent_ = false;
  std::string held_;  // keys typed while detecting
};

// The CP437 byte for a Unicode code point, or '?' when it has none.
unsigned char Cp437FromCodePoint(unsigned code_point);

}  // namespace vortan
