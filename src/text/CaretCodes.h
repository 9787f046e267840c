// Caret colour codes (^B^c) turned into ANSI sequences; in TTY mode every
// code but ^P and ^p is dropped.
#pragma once

#include <string>

namespace vortan {

struct Host;

void ExpandCaretCodes(Host& host, std::string& text);
// The same with the terminal mode given, for callers without a host.
void ExpandCaretCodes(int terminal_mode, std::string& text);
// The same over a byte mask (text/TextMarks.h) that follows the text:
// carets the mask marks as a caller's are not codes, and a produced
// sequence holding "@", "<" or ">" is marked as produced.
void ExpandCaretCodes(int terminal_mode, std::string& text, std::string& mask);

}  // namespace vortan
