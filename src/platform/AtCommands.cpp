// The virtual modem's AT command interpreter: the command line editor, the
// commands and S-registers a Hayes modem answers, and its result codes.
#include "platform/AtCommands.h"

#include <algorithm>
#include <cstdio>

#include "platform/Cp437.h"

namespace vortan {

namespace {

// Gathers the host's bytes into one command line, runs it when the end character arrives, and
// answers in words or digits. Byte edits the line and hands a finished one to Execute, which walks
// it left to right, changing registers and flags and asking the ModemLine for anything that
// touches the call. Answers go through Report, so a flag set early in a line already shapes that
// line's own result. The registers hold live settings: Byte compares input with S3 and S5 as they
// stand now.
constexpr size_t kCommandLimit = 255;

// Reads the optional digits after a command letter.
long Digits(const std::string& s, size_t& i, long fallback) {
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return fallback;
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    // The cap prevents overflow while every digit is still consumed; callers reject 100000 as out
    // of range.
    v = std::min(v * 10 + (s[i] - '0'), 100000L);
    ++i;
  }
  return v;
}

}  // namespace

AtCommands::AtCommands(ModemLine& line, int connect_rate, int guard_default_ms)
    : line_(line), connect_rate_(connect_rate), guard_default_ms_(guard_default_ms) {
  Reset();
}

void AtCommands::Reset() {
  registers_.fill(0);
  registers_[2] = '+';
  registers_[3] = '\r';
  registers_[4] = '\n';
  registers_[5] = 8;
  // S12 counts steps of 20 ms: a default of 1000 ms is stored as 50, and anything above 5100 ms is
  // held at 255.
  registers_[12] = uint8_t(std::clamp(guard_default_ms_ / 20, 0, 255));
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  // Clearing the mute here lets the OK after ATZ or AT&F reach the host.
  mute_ = false;
}

void AtCommands::Report(ModemResult result) {
  if (quiet_ || mute_) return;
  if (verbose_) {
    // Indexed by ModemResult, so the words must keep the order of the enum.
    static const char* const kWords[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR"};
    std::string text = kWords[int(result)];
    if (result == ModemResult::kConnect) text += " " + std::to_string(connect_rate_);
    line_.ToHost("\r\n" + text + "\r\n");
    return;
  }
  int code = 4;
  switch (result) {
    case ModemResult::kOk:
      code = 0;
      break;
    case ModemResult::kRing:
      code = 2;
      break;
    case ModemResult::kNoCarrier:
      code = 3;
      break;
    case ModemResult::kError:
      code = 4;
      break;
    case ModemResult::kConnect:
      // In digits the rate is part of the code: 2400 answers 10, and a rate not listed answers
      // plain 1.
      switch (connect_rate_) {
        case 1200:
          code = 5;
          break;
        case 2400:
          code = 10;
          break;
        case 4800:
          code = 11;
          break;
        case 9600:
          code = 12;
          break;
        default:
          code = 1;
          break;
      }
      break;
  }
  line_.ToHost(std::to_string(code) + "\r");
}

void AtCommands::Byte(unsigned char c) {
  // The end and erase characters are tested before the control character filter below, which would
  // otherwise drop them.
  if (c == registers_[3]) {
    std::string command = std::move(typed_);
    typed_.clear();
    // A lone "A" is dropped without an answer; a bare "AT" runs and gets OK.
    if (command.size() >= 2) {
      last_command_ = command;
      Execute(command);
    }
    return;
  }
  if (c == registers_[5] || c == 127) {
    if (!typed_.empty()) typed_.pop_back();
    return;
  }
  if (c < 32) return;
  bool is_a = c == 'A' || c == 'a';
  if (typed_.empty()) {
    // Everything before "AT" is noise to a modem ("+++ATH" is ATH).
    if (is_a) typed_ = "A";
    return;
  }
  if (typed_.size() == 1) {
    // "A/" repeats the last line at once, without waiting for the end character.
    if (c == '/') {
      typed_.clear();
      if (!last_command_.empty()) Execute(last_command_);
    } else if (c == 'T' || c == 't') {
      typed_ = "AT";
    } else {
      // A second "A" may itself begin the command, so "AAT" still works.
      typed_ = is_a ? "A" : "";
    }
    return;
  }
  // An overlong line is answered with ERROR when it ends.
  if (typed_.size() <= kCommandLimit) typed_.push_back(char(c));
}

void AtCommands::Execute(const std::string& command) {
  // Byte stores at most 256 characters, one over the limit, which is how an overlong line is
  // recognised here.
  if (command.size() > kCommandLimit) return Report(ModemResult::kError);
  std::string cmd = UpperText(command);
  std::string info;
  // Skips the "AT". Commands before a faulty one keep their effect, but their gathered info text
  // is not sent.
  size_t i = 2;
  while (i < cmd.size()) {
    char c = cmd[i++];
    switch (c) {
      case ' ':
        break;
      case 'A':
        if (line_.State() == LineState::kRinging) return line_.Answer();
        return Report(ModemResult::kNoCarrier);
      case 'D':
        // There is no line to dial out on.
        return Report(line_.State() == LineState::kOnline ? ModemResult::kError
                                                          : ModemResult::kNoCarrier);
      case 'O':
        if (line_.State() != LineState::kOnline) return Report(ModemResult::kNoCarrier);
        line_.ResumeData();
        return Report(ModemResult::kConnect);
      case 'Z':
        line_.HangUp();
        Reset();
        line_.Rearm();
        return Report(ModemResult::kOk);
      case 'E':
      case 'V':
      case 'Q':
      case 'H': {
        // A missing digit counts as 0, so "ATE" turns the echo off.
        long n = Digits(cmd, i, 0);
        if (n > 1) return Report(ModemResult::kError);
        if (c == 'E') echo_ = n == 1;
        if (c == 'V') verbose_ = n == 1;
        if (c == 'Q') quiet_ = n == 1;
        if (c == 'H' && n == 0) {
          line_.HangUp();
          mute_ = false;  // the host has hung up: it speaks to the modem again
        }
        break;
      }
      case 'I':
        Digits(cmd, i, 0);
        info += "\r\nVORTAN virtual modem\r\n";
        break;
      case 'B':
      case 'C':
      case 'L':
      case 'M':
      case 'N':
      case 'P':
      case 'T':
      case 'W':
      case 'X':
      case 'Y':
        // Accepted without effect; the digits must still be consumed, or the loop would meet them
        // as unknown commands.
        Digits(cmd, i, 0);
        break;
      case 'S': {
        // The fallback of -1 makes a missing number an error: "ATS=5" fails, while "ATS0=1" sets
        // S0 to 1.
        long reg = Digits(cmd, i, -1);
        if (reg < 0 || reg > 255) return Report(ModemResult::kError);
        if (i < cmd.size() && cmd[i] == '=') {
          ++i;
          long value = Digits(cmd, i, -1);
          if (value < 0 || value > 255) return Report(ModemResult::kError);
          registers_[size_t(reg)] = uint8_t(value);
        } else if (i < cmd.size() && cmd[i] == '?') {
          ++i;
          char text[8];
          std::snprintf(text, sizeof text, "%03d", registers_[size_t(reg)]);
          info += "\r\n" + std::string(text) + "\r\n";
        }
        break;
      }
      case '&':
      case '\\':
      case '%': {
        if (i >= cmd.size() || cmd[i] < 'A' || cmd[i] > 'Z') return Report(ModemResult::kError);
        char letter = cmd[i++];
        Digits(cmd, i, 0);
        // Unlike Z, this neither hangs up nor ends the line: "AT&FE0" restores the defaults, then
        // turns the echo off.
        if (c == '&' && letter == 'F') {
          Reset();
          line_.Rearm();
        }
        break;
      }
      default:
        return Report(ModemResult::kError);
    }
  }
  if (!quiet_ && !mute_) line_.ToHost(info);
  Report(ModemResult::kOk);
}

}  // namespace vortan
