// The four screen services: clear, position, colours, and a transient
// text on the local screen only. Each sends the ANSI form, or its TTY-mode
// substitute, through the output path.
#pragma once

#include <string>

namespace vortan {

struct Host;

void ClearScreen(Host& host);
void PositionCursor(Host& host, int row, int column);
void SetColours(Host& host, int foreground, int background);
// Shown at the cursor and put back where it was; the caller never sees it.
void PrintAtSavedCursor(Host& host, const std::string& text);

}  // namespace vortan
