// The virtual modem's command state: AT command lines as the host types
// them a byte at a time, the S-registers, and the result codes in words or
// digits. What a command does to the telephone line (answer, hang up, go
// back on line) it asks of the line through `ModemLine`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vortan {

enum class LineState { kOnHook, kRinging, kOnline };

enum class ModemResult { kOk, kConnect, kRing, kNoCarrier, kError };

// What the command state needs of the line it drives.
class ModemLine {
 public:
  virtual LineState State() const = 0;
  // ATA while a caller rings; answering reports its own CONNECT.
  virtual void Answer() = 0;
  // ATO: back to data mode with the caller on line.
  virtual void ResumeData() = 0;
  // ATH0: drops a call on line (a caller still ringing keeps ringing), and
  // the line may take calls again.
  virtual void HangUp() = 0;
  // ATZ and AT&F: the modem is reset, and the line may take calls again.
  virtual void Rearm() = 0;
  // Result codes and command answers for the host to read.
  virtual void ToHost(std::string_view text) = 0;

 protected:
  ~ModemLine() = default;
};

class AtCommands {
 public:
  AtCommands(ModemLine& line, int connect_rate, int guard_default_ms);

  // One byte the host sent in command state. The echo is the line's: it
  // asks `Echoes` first.
  void Byte(unsigned char c);
  bool Echoes() const { return echo_ && !mute_; }
  void Report(ModemResult result);
  // The caller hung up: no echo and no results until the host hangs up or
  // resets, so nothing the host still sends for the caller comes back.
  void Mute() { mute_ = true; }
  // Forgets a command half typed.
  void ClearTyped() { typed_.clear(); }

  // S2: the escape character; above 127 there is no escape.
  int EscapeCharacter() const { return registers_[2]; }
  // S12: the guard time around the escape, in fiftieths of a second.
  long long GuardMs() const { return (long long)registers_[12] * 20; }
  // S0: rings before the modem answers by itself; 0: never.
  int AnswerRings() const { return registers_[0]; }

 private:
  void Reset();
  void Execute(const std::string& command);

  ModemLine& line_;
  int connect_rate_;
  int guard_default_ms_;
  std::array<uint8_t, 256> registers_{};
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  bool mute_ = false;
  std::string typed_;
  std::string last_command_;
};

}  // namespace vortan
