// The output path: `OutputText` expands caret codes, variable references
// and at-functions and writes the result to the local screen and, while a
// port is open, to the caller.
#pragma once

#include <memory>
#include <string>

#include "platform/Port.h"
#include "term/OutputState.h"
#include "text/TextMarks.h"

namespace vortan {

struct Host;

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
