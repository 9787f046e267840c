// Caret colour codes (^B^c) turned into ANSI sequences, and the four screen
// services: clear, position, colours, and a transient local-only text.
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

void ClearScreen(Host& host);
void PositionCursor(Host& host, int row, int column);
void SetColours(Host& host, int foreground, int background);
void PrintAtSavedCursor(Host& host, const std::string& text);

}  // namespace vortan
