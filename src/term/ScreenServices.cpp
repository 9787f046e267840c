// The screen services over the output path.
#include "term/ScreenServices.h"

#include <cstdlib>

#include "host/Host.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

void ClearScreen(Host& host) {
  if (host.output.terminal_mode == 0) {
    OutputText(host, "\x1b[2J\x1b[;f");
  } else {
    OutputText(host, "\x1b+");
  }
}

void PositionCursor(Host& host, int row, int column) {
  if (host.output.terminal_mode == 0) {
    OutputText(host, "\x1b[" + InsertedNumberText(std::abs(row), 7) + ";" +
                         InsertedNumberText(std::abs(column), 7) + "f");
  } else {
    OutputText(host, "\r\n");
  }
}

void SetColours(Host& host, int foreground, int background) {
  if (host.output.terminal_mode != 0) return;
  OutputText(host, "\x1b[" + InsertedNumberText(std::abs(30 + foreground), 7) + ";" +
                       InsertedNumberText(std::abs(40 + background), 7) + "m");
}

void PrintAtSavedCursor(Host& host, const std::string& text) {
  LocalWrite(host, "\x1b[s" + text + "\x1b[u");
}

}  // namespace vortan
