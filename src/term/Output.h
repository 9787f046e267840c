// The output path: `OutputText` expands caret codes, variable references
// and at-functions and writes the result to the local screen and, while a
// port is open, to the caller; `OutputTo` does the same for one side, or
// writes the bytes as they are.
#pragma once

#include <string>

#include "term/CallerLineState.h"
#include "term/OutputState.h"
#include "text/TextMarks.h"

namespace vortan {

struct Host;

void OutputText(Host& host, std::string text);
// The same for a text with a caller's bytes in it: those are shown as they
// are, never expanded (text/TextMarks.h).
void OutputText(Host& host, std::string text, const TextMarks& marks);
// Expanded, a write is `OutputText` reaching only the side asked for (ECHO
// OFF silences it); raw, it is the bytes unchanged, whatever ECHO says. The
// remote side is reached only while the port is open.
void OutputTo(Host& host, Side side, Form form, std::string text);
// The raw writes of one side.
void LocalWrite(Host& host, const std::string& text);
void RemoteWrite(Host& host, const std::string& text);
// Paints a screen image saved from the local screen back on it.
void LocalRestoreScreen(Host& host, const std::string& image);
// Sends what the local screen and the port gathered: at the end of each
// statement and before anything waits, so nobody waits for a screen.
void FlushOutput(Host& host);

}  // namespace vortan
