// The one output routine and the writers below it.
#include "term/Output.h"

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "platform/Console.h"
#include "platform/Port.h"
#include "text/AtFunctions.h"
#include "text/CaretCodes.h"
#include "text/TextMarks.h"
#include "text/VariableReferences.h"

namespace vortan {

void OutputText(Host& host, std::string text) {
  // A statement that shows a caller's value as it took it in keeps its
  // marks without knowing of them.
  TextMarks marks = SeenMarks(host, text);
  OutputText(host, std::move(text), marks);
}

void OutputText(Host& host, std::string text, const TextMarks& marks) {
  if (host.output.echo_suppressed) return;
  if (text.size() == 1) {
    LocalWrite(host, text);
    RemoteWrite(host, text);
    return;
  }
  // A caller's bytes are read by no pass, and what one pass produced is
  // not read by the next: the mask follows the text through the passes.
  std::string mask = marks.Mask(text.size());
  if (text.find('^') != std::string::npos) ExpandCaretCodes(host.output.terminal_mode, text, mask);
  if (text.find('<') != std::string::npos && text.find('>') != std::string::npos)
    ExpandVariableReferences(host, text, mask);
  if (text.find('@') != std::string::npos) ExpandAtFunctions(host, text, std::move(mask));
  LocalWrite(host, text);
  RemoteWrite(host, text);
}

void LocalWrite(Host& host, const std::string& text) {
  if (!text.empty()) host.console.Write(text);
}

void RemoteWrite(Host& host, const std::string& text) {
  if (host.output.online_state != 0 && host.output.port && !text.empty())
    host.output.port->Write(text);
}

void OpenPort(Host& host, std::unique_ptr<Port> port) {
  host.output.port = std::move(port);
  host.output.online_state = -1;
  host.files.SetHeld(FileTable::kPortNumber, true);
}

void ClosePort(Host& host) {
  if (host.output.port) host.output.port->Close();
  host.output.port.reset();
  host.output.online_state = 0;
  host.files.SetHeld(FileTable::kPortNumber, false);
}

int PortPending(Host& host) {
  if (host.output.online_state == 0 || !host.output.port) return 0;
  return host.output.port->Pending(0);
}

std::string ReadPortChar(Host& host) {
  if (PortPending(host) <= 0) return {};
  return host.output.port->Read(1);
}

}  // namespace vortan
