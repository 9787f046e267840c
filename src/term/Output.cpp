// The one output routine and the writers below it.
#include "term/Output.h"

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "platform/Console.h"
#include "platform/Port.h"
#include "term/CallerLine.h"
#include "text/AtFunctions.h"
#include "text/CaretCodes.h"
#include "text/TextMarks.h"
#include "text/VariableReferences.h"

namespace vortan {

namespace {

void Write(Host& host, Side side, const std::string& text) {
  if (side != Side::kRemote) LocalWrite(host, text);
  if (side != Side::kLocal) RemoteWrite(host, text);
}

void Expand(Host& host, Side side, std::string text, const TextMarks& marks) {
  if (host.output.echo_suppressed) return;
  if (text.size() == 1) {
    Write(host, side, text);
    return;
  }
  // A caller's bytes are read by no pass, and what one pass produced is
  // not read by the next: the mask follows the text through the passes.
  std::string mask = marks.Mask(text.size());
  if (text.find('^') != std::string::npos) ExpandCaretCodes(host.output.terminal_mode, text, mask);
  if (text.find('<') != std::string::npos && text.find('>') != std::string::npos)
    ExpandVariableReferences(host, text, mask);
  if (text.find('@') != std::string::npos) ExpandAtFunctions(host, text, std::move(mask));
  Write(host, side, text);
}

}  // namespace

void OutputText(Host& host, std::string text) {
  OutputTo(host, Side::kBoth, Form::kExpanded, std::move(text));
}

void OutputText(Host& host, std::string text, const TextMarks& marks) {
  Expand(host, Side::kBoth, std::move(text), marks);
}

void OutputTo(Host& host, Side side, Form form, std::string text) {
  if (form == Form::kRaw) {
    Write(host, side, text);
    return;
  }
  // A statement that shows a caller's value as it took it in keeps its
  // marks without knowing of them.
  TextMarks marks = SeenMarks(host, text);
  Expand(host, side, std::move(text), marks);
}

void LocalWrite(Host& host, const std::string& text) {
  if (text.empty()) return;
  host.output.unflushed = true;
  host.console.Write(text);
}

void LocalRestoreScreen(Host& host, const std::string& image) {
  host.output.unflushed = true;
  host.console.RestoreScreen(image);
}

void RemoteWrite(Host& host, const std::string& text) {
  if (!PortOpen(host) || text.empty()) return;
  host.output.unflushed = true;
  host.line.port->Write(text);
}

void FlushOutput(Host& host) {
  if (!host.output.unflushed) return;
  host.output.unflushed = false;
  if (host.line.port) host.line.port->Flush();
  host.console.Flush();
}

}  // namespace vortan
