// Program control: loading, running, saving and listing programs, ending
// and restarting, tracing and error detail; and LINE, which reads a line
// of the program store.
#include <string>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "program/ProgramStore.h"
#include "program/TokenizedFile.h"
#include "text/Number.h"

namespace vortan {

void StatementRun(Host& host) {
  LoadProgram(host, FetchArgument(host), true, false);
}
void StatementPrun(Host& host) {
  LoadProgram(host, FetchArgument(host), true, true);
}
void StatementLoad(Host& host) {
  LoadProgram(host, FetchArgument(host), false, false);
}
void StatementPload(Host& host) {
  LoadProgram(host, FetchArgument(host), false, true);
}
void StatementSave(Host& host) {
  SaveProgram(host, FetchArgument(host));
}

void StatementList(Host& host) {
  double from = NumericValue(FetchArgument(host));
  double to = NumericValue(FetchArgument(host));
  ListProgram(host, WholeNumber(from), WholeNumber(to));
}

void StatementEnd(Host& host) {
  host.program.running = false;
  host.program.counter = 0;
  host.session_state.transfer = true;
}

void StatementQuit(Host&) {
  RaiseError(99, 3701);
}

void StatementRestart(Host&) {
  throw FullRestart{};
}

void StatementExt(Host& host) {
  std::string ext = FetchArgument(host);
  if (ext.empty() || ext[0] != '.') ext = "." + ext;
  host.program.extension = ext;
}

void StatementTron(Host& host) {
  host.interp.trace_on = true;
}
void StatementTroff(Host& host) {
  host.interp.trace_on = false;
}

void StatementErrorMsg(Host& host) {
  host.session_state.detailed_errors = NumericValue(FetchArgument(host)) != 0;
}

// LINE n gives program line n; LINE label gives the rest of the first line
// that begins with the label.
void StatementLine(Host& host) {
  std::string word = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  int n = WholeArgument(FetchArgument(host));
  if (n != 0) {
    if (n < 0 || n > ProgramStore::kLastLine) RaiseError(9, 3702);
    PushArgument(host, host.program.lines[size_t(n)]);
    return;
  }
  int found = FindLabelLine(host.program, word, 1);
  if (found > 0) {
    PushArgument(host, host.program.lines[size_t(found)].substr(word.size()));
    return;
  }
  PushArgument(host, word);
}

// XSAVE compiles the store in place and writes it; XLOAD reads a
// tokenized file over the store without emptying it or checking the tag.
void StatementXsave(Host& host) {
  WriteTokenizedFile(host, FetchArgument(host));
}

void StatementXload(Host& host) {
  std::string name = FetchArgument(host);
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (!path.exists) RaiseError(53, 2390);
  ReadTokenizedFile(host, path.host);
}

}  // namespace vortan
