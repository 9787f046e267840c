// The command prompt.
#include "host/CommandMode.h"

#include "host/Errors.h"
#include "host/Host.h"
#include "interp/Interpreter.h"
#include "program/Tokenizer.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

// Runs typed statements until input ends: CommandMode prompts, reads a line and hands it to
// RunStatement, which tokenizes and interprets it. A RunError from the statement is printed, and
// the prompt returns.
void RunStatement(Host& host, const std::string& text) {
  std::string current = text;
  TokenizeLine(host, current);
  ClearArguments(host);
  host.interp.word_execution = true;
  InterpretLine(host, std::move(current));
}

void CommandMode(Host& host) {
  for (;;) {
    OutputText(host, "\r\nOK\r\n");
    std::string line;
    try {
      line = ReadLine(host);
    } catch (const InputEnded&) {
      return;
    } catch (const RunError& e) {
      // While a line is being read, error 1 ends the prompt; another code drops the line and
      // prompts again without a message.
      if (e.code == 1) return;
      continue;
    }
    try {
      RunStatement(host, line);
    } catch (const InputEnded&) {
      return;
    } catch (const RunError& e) {
      OutputText(host, "\r\n\r\n!ERROR: (" + InsertedNumberText(e.code, 7) + ") " +
                           ErrorMessage(e.code) + " -pgm-ctr " + std::to_string(e.site) +
                           "\r\n");
    }
  }
}

}  // namespace vortan
