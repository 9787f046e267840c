// The three text expansions (caret codes, variable references and
// at-functions) through the output path, with variables from the input,
// and a caller's text in it that no pass may read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/AtFunctions.h"
#include "text/CaretCodes.h"
#include "text/VariableReferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vortan::test::TestHost* t = new vortan::test::TestHost();
  static const bool no_processes = (t->NoProcesses(), true);
  (void)no_processes;
  std::string input(reinterpret_cast<const char*>(data), size);
  // The first line names variable values: NAME=VALUE pairs split by 0x01.
  size_t nl = input.find('\n');
  std::string vars = nl == std::string::npos ? std::string() : input.substr(0, nl);
  std::string text = nl == std::string::npos ? input : input.substr(nl + 1);
  vortan::Host& h = t->host();
  h.variables.Clear();
  size_t pos = 0;
  while (pos < vars.size()) {
    size_t end = vars.find('\x01', pos);
    if (end == std::string::npos) end = vars.size();
    std::string pair = vars.substr(pos, end - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && eq > 0) h.variables.Set(pair.substr(0, eq), pair.substr(eq + 1));
    pos = end + 1;
  }
  for (int mode : {0, 1}) {
    h.output.terminal_mode = mode;
    std::string a = text;
    vortan::ExpandCaretCodes(h, a);
    try {
      std::string b = text;
      vortan::ExpandVariableReferences(h, b);
    } catch (const vortan::RunError&) {
    }
    try {
      std::string c = text;
      vortan::ExpandAtFunctions(h, c);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    }
    try {
      vortan::OutputText(h, text);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    }
    t->console().TakeOutput();
    // The second half as a caller's text, whose bytes no pass may read.
    try {
      vortan::TextMarks marks;
      marks.Add(text.size() / 2, text.size());
      vortan::OutputText(h, text, marks);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    }
    t->console().TakeOutput();
    // A caller's text alone is shown exactly as it came.
    vortan::OutputText(h, text, vortan::TextMarks::Whole(text.size()));
    if (t->console().TakeOutput() != text) __builtin_trap();
  }
  return 0;
}
