// Caret codes: one left-to-right scan that follows the text's byte mask.
#include "text/CaretCodes.h"

#include "host/Host.h"
#include "text/TextMarks.h"

namespace vortan {

namespace {

// The sequence for one code character; `keep` is set for the two codes
// that survive TTY mode.
std::string CaretSequence(char code, bool at_end, bool& keep) {
  keep = false;
  if (at_end) return "\x1b[m";
  switch (code) {
    case '0':
      return "\x1b[0m";
    case '_':
      return "\x1b[4m";
    case 'I':
      return "\x1b[7m";
    case 'F':
      return "\x1b[5m";
    case 'B':
      return "\x1b[1m";
    case 'P':
      keep = true;
      return "\x1b@";
    case 'p':
      keep = true;
      return "\x1b"
             "A";
    case 'n':
      return "\x1b[30m";
    case 'r':
      return "\x1b[31m";
    case 'g':
      return "\x1b[32m";
    case 'y':
      return "\x1b[33m";
    case 'b':
      return "\x1b[34m";
    case 'm':
      return "\x1b[35m";
    case 'c':
      return "\x1b[36m";
    case 'w':
      return "\x1b[37m";
    case 'N':
      return "\x1b[40m";
    case 'R':
      return "\x1b[41m";
    case 'G':
      return "\x1b[42m";
    case 'Y':
      return "\x1b[43m";
    case 'U':
      return "\x1b[44m";
    case 'M':
      return "\x1b[45m";
    case 'C':
      return "\x1b[46m";
    case 'W':
      return "\x1b[47m";
    default:
      return std::string("\x1b[") + code + "m";
  }
}

}  // namespace

void ExpandCaretCodes(int terminal_mode, std::string& text) {
  std::string mask;
  ExpandCaretCodes(terminal_mode, text, mask);
}

void ExpandCaretCodes(int terminal_mode, std::string& text, std::string& mask) {
  auto treated = [](const std::string& t, const std::string& m, size_t from) {
    for (size_t at = t.find('^', from); at != std::string::npos; at = t.find('^', at + 1))
      if (MaskAt(m, at) != kCallerByte) return at;
    return std::string::npos;
  };
  size_t p = treated(text, mask, 0);
  if (p == std::string::npos) return;
  // One left-to-right scan does what repeated first-caret passes do: the
  // text before the first caret never holds another, and only a produced
  // sequence that itself holds a caret (from "^^") is read again. The mask
  // follows the text; a sequence that holds "@", "<" or ">" is marked as
  // produced, so that no later pass reads it.
  std::string out = text.substr(0, p);
  std::string out_mask = mask.substr(0, std::min(p, mask.size()));
  std::string work = text.substr(p);
  std::string work_mask = p < mask.size() ? mask.substr(p) : std::string();
  size_t i = 0;
  while (i < work.size()) {
    if (work[i] != '^' || MaskAt(work_mask, i) == kCallerByte) {
      size_t next = treated(work, work_mask, i + 1);
      if (next == std::string::npos) next = work.size();
      if (i < work_mask.size()) {
        out_mask.resize(out.size(), kFreeByte);
        out_mask.append(work_mask, i, next - i);
      }
      out.append(work, i, next - i);
      i = next;
      continue;
    }
    // A code character that is not the script's own ends the script's text.
    bool at_end = i + 1 >= work.size() || MaskAt(work_mask, i + 1) == kCallerByte;
    char code = at_end ? 0 : work[i + 1];
    bool keep;
    std::string seq = CaretSequence(code, at_end, keep);
    if (terminal_mode != 0 && !keep) seq.clear();
    size_t rest = at_end ? i + 1 : i + 2;
    if (seq.find('^') != std::string::npos) {
      std::string rest_mask = rest < work_mask.size() ? work_mask.substr(rest) : std::string();
      work = seq + work.substr(rest);
      work_mask =
          rest_mask.empty() ? std::string() : std::string(seq.size(), kProducedByte) + rest_mask;
      i = 0;
      continue;
    }
    if (seq.find_first_of("@<>") != std::string::npos)
      MarkBytes(out_mask, out.size(), out.size() + seq.size(), kProducedByte);
    out += seq;
    i = rest;
  }
  text = std::move(out);
  mask = std::move(out_mask);
}

void ExpandCaretCodes(Host& host, std::string& text) {
  ExpandCaretCodes(host.output.terminal_mode, text);
}

}  // namespace vortan
