// EDLIN: edits a text file line by line from the terminal. The document is
// read whole into memory, changed by commands typed at the "*" prompt and
// written back whole on W or E; nothing is written otherwise.
#include "apps/LineEditor.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

int LineDocument::LastUsed() const {
  for (int n = kLines; n > 0; --n)
    if (!lines[size_t(n)].empty()) return n;
  return 0;
}

std::string LineDocument::SavedText() const {
  std::string text;
  int last = LastUsed();
  for (int n = 1; n <= last; ++n) {
    text += lines[size_t(n)];
    text += "\r\n";
  }
  return text;
}

bool LoadDocument(File& file, LineDocument& document) {
  int n = 0;
  std::string line;
  while (!file.AtEnd()) {
    line.clear();
    // Read byte by byte, so that a line far longer than a document line
    // never has to be held whole.
    for (;;) {
      int c = file.ReadByte();
      if (c < 0 || c == '\n') break;
      if (c == '\r') {
        int next = file.ReadByte();
        if (next >= 0 && next != '\n') file.UnreadByte();
        break;
      }
      if (line.size() < LineDocument::kLineBytes) line.push_back(char(c));
    }
    // A copy holds no more than the line: the bound is on memory, not text.
    document.lines[size_t(++n)] = std::string(line);
    if (n == LineDocument::kLines) return true;
  }
  return false;
}

namespace {

constexpr int kSite = 7300;
constexpr long kLines = LineDocument::kLines;

constexpr const char* kHelp[] = {
    "Editor help - ",
    "The character * is your command prompt.  When you see this character you",
    "May enter a line number to edit followed by a carriage return.  The editor",
    "will show you the line as it currently is and you may edit it.  Or, you may",
    "enter any one of these one-letter commands:\r\n",
    "Q - Quit without saving",
    "W - Save the document as it currently is, then continue",
    "E - Save and then Quit",
    "L - List, follow L with a line number, and an optional number of lines, i.e.",
    "    L20 will list on the screen just line 20, or",
    "    L1,10 will just list 10 lines starting at line 1",
    "D - Delete one line (i.e. D20) or add a number of lines to delete (i.e. D1,10)",
    "I - Followed by a line number, allows you to begin typing and inserting lines",
    "A - Begins accepting lines of text to append to the document",
    "    Also use  A  or  I1  to start typing a new document",
    "N - followed by a filename will change the name of the document",
};

struct Editor {
  Editor(Host& h, std::string n) : host(h), name(std::move(n)) {}
  Host& host;
  std::string name;
  LineDocument document;
  long current = 1;
  bool done = false;  // quit, or a GO target ran in one of the inputs
};

// The editor's own messages.
void Send(Editor& e, const std::string& text) {
  OutputText(e.host, text);
}

// Document lines and names are shown as they are: an editor that expanded
// the caret codes in them would hide what is to be edited.
void SendAsIs(Editor& e, const std::string& text) {
  OutputText(e.host, text, TextMarks::Whole(text.size()));
}

// A line number read with the host's number reader; values far outside
// the document stay far outside without overflowing.
long LineNumber(std::string_view text) {
  double value = NumericValue(text);
  if (!(value > -1e7)) return -10000000;
  if (value > 1e7) return 10000000;
  return long(std::nearbyint(value));
}

void CheckLine(long n, int site) {
  if (n < 0 || n > kLines) RaiseError(9, site);
}

// "start sep count": either part may be missing; sep is a blank, a comma,
// a semicolon or a colon.
struct LineRange {
  bool has_start = false;
  long start = 0;
  long count = 0;  // 0 when missing
};

LineRange ReadRange(const std::string& argument) {
  LineRange range;
  size_t sep = argument.find_first_of(" ,;:");
  std::string start = argument.substr(0, sep);
  range.has_start = !start.empty();
  range.start = LineNumber(start);
  if (sep != std::string::npos)
    range.count = LineNumber(std::string_view(argument).substr(sep + 1));
  return range;
}

// Reads one answer. False when a GO target ran during it: the program has
// moved on, and the editor leaves at once without saving.
bool Answer(Editor& e, std::string& line) {
  line = ReadLine(e.host);
  if (e.host.session_state.transfer) {
    e.done = true;
    return false;
  }
  if (line.size() > LineDocument::kLineBytes) line = line.substr(0, LineDocument::kLineBytes);
  return true;
}

void Save(Editor& e) {
  int last = e.document.LastUsed();
  ResolvedPath path = e.host.drives.ResolveForFile(e.name);
  // Written beside the file and renamed over it only when whole: a disk
  // that fills part-way leaves the old text, not half of the new.
  const std::string temp = path.host + ".$ED";
  try {
    std::unique_ptr<File> file = File::Open(temp, FileMode::kOutput);
    file->Write(e.document.SavedText());
    file->Flush();
  } catch (...) {
    DeleteFileIfPresent(temp);
    throw;
  }
  if (int error = RenameEntry(temp, path.host); error != 0) {
    DeleteFileIfPresent(temp);
    ThrowSystemError(error, kSite + 5);
  }
  Send(e, NumberText(last, 7) + " lines written to ");
  SendAsIs(e, e.name);
  Send(e, "\r\n");
  e.current = last + 1;
}

void Rename(Editor& e, const std::string& name) {
  // "/" separates directories here as "\" does, so it keeps the document
  // where it is just the same.
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) return;
  // A caller without privileges edits the file the script named and no
  // other: the script alone decides what may be overwritten.
  if (e.host.line.online == OnlineState::kCaller && e.host.session_state.privilege_level <= 0)
    return;
  e.name = name;
}

void List(Editor& e, const std::string& argument) {
  LineRange range = ReadRange(argument);
  long start = e.current;
  if (range.has_start) {
    start = range.start == 0 ? 1 : range.start;
    e.current = start;
  }
  long count = range.count > 0 ? range.count : 1;
  for (long n = start; n < start + count; ++n) {
    CheckLine(n, kSite + 1);
    SendAsIs(e, std::to_string(n) + " " + e.document.lines[size_t(n)]);
    Send(e, "\r\n");
    if (!ReadKey(e.host).empty()) break;
  }
}

// Removes `count` lines from `start` on; the lines below move up and the
// document is filled up with empty lines at its end.
void RemoveLines(LineDocument& d, long start, long count) {
  auto first = d.lines.begin() + start;
  d.lines.erase(first, first + count);
  d.lines.resize(size_t(kLines) + 1);
}

void Delete(Editor& e, const std::string& argument) {
  LineRange range = ReadRange(argument);
  long start = e.current;
  if (range.has_start) {
    start = range.start;
    e.current = start;
  }
  if (start <= 0) {
    Send(e, "No lines deleted.\r\n");
    return;
  }
  CheckLine(start, kSite + 2);
  if (range.count <= 0) {
    RemoveLines(e.document, start, 1);
    Send(e, "Line" + NumberText(double(start), 7) + " deleted.\r\n");
  } else if (kLines - start > range.count) {
    RemoveLines(e.document, start, range.count);
    Send(e, NumberText(double(range.count), 7) + " lines deleted.\r\n");
  } else {
    Send(e, "\aError: too many lines specified\r\n");
  }
}

void Insert(Editor& e, const std::string& argument) {
  long n = LineNumber(argument);
  if (n == 0) {
    Send(e, "No insert line specified.\r\n");
    return;
  }
  CheckLine(n, kSite + 3);
  std::vector<std::string>& lines = e.document.lines;
  while (n <= kLines) {
    Send(e, std::to_string(n) + " ");
    std::string line;
    if (!Answer(e, line)) return;
    if (line.empty()) {
      Send(e, "Insert finished.\r\n");
      break;
    }
    // The lines from n down move one place; line 5000 falls off the end.
    lines.pop_back();
    lines.insert(lines.begin() + n, std::move(line));
    ++n;
  }
  e.current = n;
}

void Append(Editor& e) {
  long n = e.document.LastUsed() + 1;
  while (n <= kLines) {
    Send(e, std::to_string(n) + " ");
    std::string line;
    if (!Answer(e, line)) return;
    if (line.empty()) {
      Send(e, "Append finished.\r\n");
      break;
    }
    e.document.lines[size_t(n)] = std::move(line);
    ++n;
  }
  e.current = n;
}

void EditLine(Editor& e, const std::string& command) {
  long n = LineNumber(command);
  if (n == 0) return;
  CheckLine(n, kSite + 4);
  e.current = n;
  SendAsIs(e, std::to_string(n) + " " + e.document.lines[size_t(n)]);
  Send(e, "\r\n");
  std::string line;
  if (!Answer(e, line)) return;
  if (line.empty()) {
    Send(e, "Edit aborted.\r\n");
  } else {
    e.document.lines[size_t(n)] = std::move(line);
  }
}

void ShowHelp(Editor& e) {
  for (const char* line : kHelp) Send(e, std::string(line) + "\r\n");
}

std::string WithoutLeadingBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

void RunCommand(Editor& e, const std::string& command) {
  char letter = command[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  std::string argument = WithoutLeadingBlanks(command.substr(1));
  switch (letter) {
    case 'N':
      Rename(e, argument);
      break;
    case 'Q':
      e.done = true;
      break;
    case 'W':
      Save(e);
      break;
    case 'E':
      Save(e);
      e.done = true;
      break;
    case 'L':
      List(e, argument);
      break;
    case 'D':
      Delete(e, argument);
      break;
    case 'I':
      Insert(e, argument);
      break;
    case 'A':
      Append(e);
      break;
    default:
      EditLine(e, command);
      break;
  }
}

}  // namespace

void StatementEdlin(Host& host) {
  Editor e(host, FetchArgument(host));
  if (e.name.empty()) {
    Send(e, "No filename specified.\a\r\n");
    return;
  }
  ResolvedPath path = host.drives.Resolve(e.name);
  if (path.exists) {
    std::unique_ptr<File> file = File::Open(path.host, FileMode::kInput);
    if (LoadDocument(*file, e.document)) Send(e, "File too big, 5000 lines loaded.\a\r\n");
  } else {
    Send(e, "New file.\r\n");
  }
  while (!e.done) {
    Send(e, "*");
    std::string line;
    if (!Answer(e, line)) break;
    std::string command = WithoutLeadingBlanks(line);
    if (command.empty()) {
      ShowHelp(e);
    } else {
      RunCommand(e, command);
    }
  }
}

}  // namespace vortan
