// The output path: `OutputText` expands caret codes, variable references
// and at-functions and writes the result to the local screen and, while a
// port is open, to the caller.
#pragma once

#include <memory>
#include <string>

#include "platform/Port.h"
#include "text/TextMarks.h"

namespace vortan {

struct Host;

struct OutputState {
  int online_state = 0;          // `OnlineState`: 0 closed, -1 open, 1 caller on line
  bool echo_suppressed = false;  // `EchoSuppressed`
  int terminal_mode = 0;         // `TerminalMode`: 0 ANSI, otherwise TTY
  std::unique_ptr<Port> port;    // the serial port (file number 5)
};

void OutputText(Host& host, std::string text);
// The same for a text with a caller's bytes in it: those are shown as they
// are, never expanded (text/TextMarks.h).
void OutputText(Host& host, std::string text, const TextMarks& marks);
void LocalWrite(Host& host, const std::string& text);
void RemoteWrite(Host& host, const std::string& text);
void OpenPort(Host& host, std::unique_ptr<Port> port);
void ClosePort(Host& host);
int PortPending(Host& host);
std::string ReadPortChar(Host& host);

}  // namespace vortan
