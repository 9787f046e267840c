// Output and input statements: text, cursor and colours, echo and terminal
// mode, TYPE and DISPLAY listings with their paging, line and key input,
// and the screen-field table that FIELD fills.
#include <memory>
#include <string>

#include "host/Host.h"
#include "host/Modem.h"
#include "host/Shutdown.h"
#include "interp/DirectForms.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "interp/Variables.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "term/CallerLine.h"
#include "term/FieldEditor.h"
#include "term/IdleTimers.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenFields.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// How much listed text goes out between two looks at the caller's line.
constexpr size_t kListingLookBytes = 8 * 1024;

int WholeFetched(Host& host) {
  return WholeArgument(FetchArgument(host));
}

std::string WithDefaultExtension(std::string name, const char* extension) {
  if (name.find('.') == std::string::npos) name += extension;
  return name;
}

// Opens a listing file, or shows the " not found." line and gives null.
// The name is echoed character by character, so caret codes and
// at-functions in a name never expand.
std::unique_ptr<File> OpenListing(Host& host, const std::string& name) {
  ResolvedPath path = host.drives.Resolve(name);
  if (!path.exists) {
    OutputText(host, "\r\n");
    OutputText(host, "\a");
    for (char c : name) OutputText(host, std::string(1, c));
    OutputText(host, " not found.\r\n");
    return nullptr;
  }
  return File::Open(path.host, FileMode::kInput);
}

bool IsStatementLine(const std::string& line, size_t& dollar) {
  dollar = line.find_first_not_of(' ');
  return dollar != std::string::npos && line[dollar] == '$';
}

// A fixed-width text field: padded with blanks, cut at the width.
std::string FixedWidth(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Outputs the next argument; a caller's text in it is shown unexpanded.
void OutputArgument(Host& host) {
  TextMarks marks;
  std::string text = FetchArgument(host, marks);
  OutputText(host, std::move(text), marks);
}

}  // namespace

// PRINT outputs every remaining argument, one at a time, then CR LF.
void StatementPrint(Host& host) {
  do {
    OutputArgument(host);
  } while (ArgumentsLeft(host));
  OutputText(host, "\r\n");
}

namespace {

// The most words a PRINT runs straight from.
constexpr size_t kDirectPrintWords = 32;

// What PRINT's fetches leave on the list when showing word `shown` raised
// an error: the words after it, as the pushes left them.
void LeaveUnshown(Host& host, CachedWord* args, const Value* const* values, size_t shown,
                  size_t count, uint32_t generation) {
  ArgumentList& a = host.interp.args;
  for (size_t k = count; k-- > shown + 1;) {
    size_t si = count - k;
    a.values[si] = *values[k];
    a.marks[si].clear();
    if (args[k].kind == kLiteralWord) {
      a.slots[si] = 0;
    } else {
      a.slots[si] = args[k].slot;
      a.slot_generations[si] = generation;
    }
  }
  a.count = int(count - shown - 1);
}

// PRINT of literals and plain variables with nothing on the list below
// them: each word's value shown in turn, then CR LF, as the pushes and
// StatementPrint show them.
bool DirectPrint(Host& host, CachedWord* args, size_t count) {
  ArgumentList& a = host.interp.args;
  // What lies below would be shown too.
  if (a.count != 0) return false;
  const Value* values[kDirectPrintWords];
  for (size_t k = 0; k < count; ++k) {
    const Value* v = DirectValue(host, args[k]);
    // An "&" joins. An "@" may call an at-function that reads a key, and a
    // typed line may run statements (a GO name) that fetch what PRINT has
    // not shown yet.
    if (!v || v->Is('&') || v->text().find('@') != std::string::npos) return false;
    values[k] = v;
  }
  for (size_t k = 0; k < count; ++k) NoteNameWord(a, count - k, args[k]);
  const uint32_t generation = host.variables.generation;
  static const TextMarks kNoMarks;
  size_t k = 0;
  try {
    for (; k < count; ++k) OutputText(host, values[k]->text(), kNoMarks);
  } catch (...) {
    LeaveUnshown(host, args, values, k, count, generation);
    throw;
  }
  OutputText(host, "\r\n");
  return true;
}

}  // namespace

DirectForm OutputDirectForm(int index, const CachedWord* args, size_t count) {
  static const int print = KeywordIndex("PRINT");
  if (index != print || count == 0 || count > kDirectPrintWords) return nullptr;
  for (size_t k = 0; k < count; ++k) {
    const CachedWord& w = args[k];
    if (w.kind != kNameWord && w.kind != kLiteralWord) return nullptr;
    if (w.kind == kLiteralWord && w.text.Is('&')) return nullptr;
  }
  return DirectPrint;
}

void StatementPrompt(Host& host) {
  do {
    OutputArgument(host);
  } while (ArgumentsLeft(host));
}

void StatementTab(Host& host) {
  PushArgument(host, "\t");
}

void StatementCr(Host& host) {
  PushArgument(host, "\r\n");
}

void StatementCls(Host& host) {
  ClearScreen(host);
}

void StatementHome(Host& host) {
  OutputText(host, "^0@CLS()");
}

void StatementColor(Host& host) {
  int foreground = WholeFetched(host);
  int background = WholeFetched(host);
  SetColours(host, foreground, background);
}

void StatementLocate(Host& host) {
  int row = WholeFetched(host);
  int column = WholeFetched(host);
  PositionCursor(host, row, column);
}

// ON is -1 and shows output; every other number suppresses it.
void StatementEcho(Host& host) {
  host.output.echo_suppressed = ~WholeFetched(host) != 0;
}

void StatementTty(Host& host) {
  host.output.terminal_mode = 1;
}

void StatementAnsi(Host& host) {
  host.output.terminal_mode = 0;
}

void StatementEffect(Host& host) {
  SoundAlarm(host, FetchArgument(host));
}

void StatementSetPrompt(Host& host) {
  host.config.system_prompt = FetchArgument(host);
}

void StatementDelay(Host& host) {
  Pause(host, WholeFetched(host));
}

void StatementMore(Host& host) {
  host.input.page_length = WholeFetched(host);
}

void StatementEndType(Host& host) {
  host.input.type_stopped = true;
}

// TYPE shows a script-text file: lines beginning with "$" (after blanks)
// are statements, run in place and not counted toward the page.
void StatementType(Host& host) {
  std::string name = WithDefaultExtension(FetchArgument(host), ".TYP");
  std::unique_ptr<File> file = OpenListing(host, name);
  if (!file) return;
  InputState& in = host.input;
  in.type_stopped = false;
  int count = 0;
  size_t since_look = kListingLookBytes;  // the first line looks
  while (!file->AtEnd()) {
    std::string line = file->ReadLine();
    size_t dollar;
    bool statement = IsStatementLine(line, dollar);
    // TYPE reads no keys between pages; without this a caller who hung up
    // would still be shown the file and have its statement lines run for
    // them. Looking at the line costs a system call, so it is looked at
    // before every statement line and now and then; between, what the
    // line already learned (a failed send) stops the listing.
    bool look = statement || since_look >= kListingLookBytes;
    if (look) since_look = 0;
    if (look ? CallerGone(host) : CallerKnownGone(host)) RaiseError(1, 3504);
    if (statement) {
      ExecuteStatement(host, line.substr(dollar + 1));
    } else {
      since_look += line.size() + 2;
      OutputText(host, std::move(line));
      OutputText(host, "\r\n");
      ++count;
    }
    if (in.page_length != 0 && count >= in.page_length) {
      count = 0;
      OutputText(host, "- more -");
      WaitKey(host);
      OutputText(host, std::string(8, '\b'));
    }
    if (in.type_stopped) break;
  }
}

// DISPLAY shows a plain text file; ESC stops it, and each page ends with
// a prompt whose answer can stop the listing or switch paging off.
void StatementDisplay(Host& host) {
  std::string name = WithDefaultExtension(FetchArgument(host), ".TXT");
  std::unique_ptr<File> file = OpenListing(host, name);
  if (!file) return;
  InputState& in = host.input;
  int count = 0;
  size_t since_look = kListingLookBytes;  // the first line looks
  while (!file->AtEnd()) {
    std::string line = file->ReadLine();
    since_look += line.size() + 2;
    OutputText(host, std::move(line));
    OutputText(host, "\r\n");
    ++count;
    // A key read after every line: ESC stops the listing. Most lines find
    // none, and a look at what waits is cheap; the read itself, with its
    // looks at the carrier, is taken for a key, for a caller known gone
    // (whose read ends the call), and now and then, for a line whose loss
    // only asking tells (a serial carrier).
    bool look = since_look >= kListingLookBytes;
    if (look) since_look = 0;
    CheckStopRequest(host);
    if ((look || KeyWaiting(host) || CallerKnownGone(host)) && ReadKey(host) == "\x1b") break;
    if (in.page_length != 0 && count >= in.page_length) {
      count = 0;
      OutputText(host, "[S]top, [N]on-stop, or [ENTER] for more...");
      std::string answer = UpperText(ReadLine(host));
      if (answer == "S") break;
      if (answer == "N") in.page_length = 0;
      // A GO target ran during the answer: the program has moved on.
      if (host.session_state.transfer) break;
      OutputText(host, std::string(42, '\b') + std::string(42, ' ') + std::string(42, '\b'));
    }
  }
}

// INPUT outputs every argument but the bottom one as its prompt, then
// reads a line into the variable the bottom word names; that argument
// stays on the list.
void StatementInput(Host& host) {
  // Counted on the list itself: one fetch may join several entries.
  while (host.interp.args.count > 1) OutputArgument(host);
  std::string word = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  if (UpperText(word) == "FIELDS") {
    InputFields(host);
    return;
  }
  std::string line = ReadLine(host);
  AssignVariable(host, word, std::move(line));
}

// FIELD index name type width row column foreground background fills one
// entry; FIELD alone empties the table.
void StatementField(Host& host) {
  if (!ArgumentsLeft(host)) {
    host.screen_fields.Clear();
    return;
  }
  int index = WholeFetched(host);
  std::string name = FetchArgument(host);
  std::string type = FetchArgument(host);
  int width = WholeFetched(host);
  int row = WholeFetched(host);
  int column = WholeFetched(host);
  int foreground = WholeFetched(host);
  int background = WholeFetched(host);
  if (index < 0 || index > ScreenFieldTable::kMax) RaiseError(9, 3502);
  if (width < 0 || width > 255) RaiseError(6, 3503);
  if (foreground == 0 && background == 0) background = 7;
  ScreenField& field = host.screen_fields.entries[index];
  field.name = FixedWidth(std::move(name), ScreenField::kNameWidth);
  field.type = type.empty() ? ' ' : type[0];
  field.width = uint8_t(width);
  field.row = int16_t(row);
  field.column = int16_t(column);
  field.foreground = int16_t(foreground);
  field.background = int16_t(background);
}

// A key is the caller's text, as a typed line is.
void StatementInkey(Host& host) {
  std::string key = ReadKey(host);
  NoteCallerText(host, key);
  PushArgument(host, std::move(key));
}

// CWAIT has no time limit and no inactivity check; Ctrl-C still ends the
// session through the key read.
void StatementCwait(Host& host) {
  std::string key = WaitKeyUnder(host, kNoIdleRules);
  NoteCallerText(host, key);
  PushArgument(host, std::move(key));
}

void StatementRow(Host& host) {
  PushArgument(host, NumberText(LocalCursorRow(host), 7));
}

void StatementCol(Host& host) {
  PushArgument(host, NumberText(LocalCursorColumn(host), 7));
}

}  // namespace vortan
