// Tokenized script files: the program store and the variable table written
// as one text file that loads without tokenizing again, its reader, and the
// compiler command that turns source files into such files.
//
// Layout (every line ends in CR LF):
//
//   line       content
//   1          the version tag VTN0098
//   2          the pair count n in decimal, one blank before and after: " 3 "
//   3 .. 2+n   one variable pair per line: "name","value", slots 1..n of the
//              variable table in slot order; nothing inside is escaped, so
//              neither field may hold a double quote
//   then       program lines 1, 2, ... in tokenized form, up to (not
//              including) the first empty line of the store
//
// A file written by the compiler has the empty pair "","" first, then the
// literal markers and procedures in the order compiling created them.
// Reading replaces every character 254 of a value by a blank.
#include "program/TokenizedFile.h"

#include <algorithm>
#include <vector>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "program/ProgramStore.h"
#include "term/Output.h"
#include "text/Number.h"
#include "text/StringFunctions.h"

namespace vortan {

namespace {

constexpr const char* kNewLine = "\r\n";

bool IsLibraryName(const std::string& upper) {
  return upper.find(".LIB") != std::string::npos || upper.find(".SUB") != std::string::npos ||
         upper.find(".PLB") != std::string::npos;
}

// One field of a pair line, by the sequential-input rule: blanks skipped, a
// quoted field runs to its closing quote, an unquoted one to a comma or the
// line end. A value's closing quote is the one that ends its line, so a
// value that holds a quote (written by XSAVE from a live table) still reads
// back whole. Running into the end of the file is error 62.
std::string ReadField(File& file, bool value) {
  int c = file.ReadByte();
  while (c == ' ') c = file.ReadByte();
  if (c < 0) RaiseError(62, 2301);
  std::string field;
  if (c == '"') {
    for (;;) {
      c = file.ReadByte();
      if (c < 0) RaiseError(62, 2302);
      if (c != '"') {
        field.push_back(char(c));
        continue;
      }
      if (!value) break;
      int d = file.ReadByte();
      if (d < 0 || d == '\r' || d == '\n') {
        if (d >= 0) file.UnreadByte();
        break;
      }
      field.push_back('"');
      file.UnreadByte();
    }
    // Whatever follows the closing quote up to the delimiter is dropped.
    for (;;) {
      c = file.ReadByte();
      if (c < 0 || c == ',') return field;
      if (c == '\r' || c == '\n') break;
    }
  } else {
    while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
      field.push_back(char(c));
      c = file.ReadByte();
    }
    if (c < 0 || c == ',') return std::string(TrimBlanks(field));
    field = std::string(TrimBlanks(field));
  }
  // A line end: CR LF counts as one.
  if (c == '\r') {
    int d = file.ReadByte();
    if (d >= 0 && d != '\n') file.UnreadByte();
  }
  return field;
}

void CopyToStore(Host& host, std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) host.program.lines.Set(i, std::move(lines[i]));
}

// The files a compiler argument names, upper-cased, sorted by name.
std::vector<std::string> Matches(Host& host, const std::string& pattern) {
  std::vector<std::string> out;
  for (DirectoryMatch& m : host.drives.MatchEntries(pattern)) out.push_back(std::move(m.name));
  return out;
}

std::string OutputName(const std::string& name, const std::string& extension) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return name + "." + extension;
  return name.substr(0, dot + 1) + extension;
}

void ShowUsage(Host& host) {
  OutputText(host, std::string(kNewLine) + kNewLine +
                       "^0^BCompiler syntax:   VORTAN -ext filespec [filespec...]" + kNewLine +
                       kNewLine);
  OutputText(host, std::string("Where 'ext' is the extension you want to give your compiled "
                               "programs, and") +
                       kNewLine);
  OutputText(host, std::string(
                       "the filespec is any file name, wild card specification, or list of files") +
                       kNewLine);
  OutputText(host, std::string("separated by spaces.^0") + kNewLine);
}

void CompileOne(Host& host, const std::string& name, const std::string& extension) {
  host.variables.Clear();
  // The matches are opened by name alone, in the current directory.
  ResolvedPath path = host.drives.ResolveForFile(name);
  auto file = File::Open(path.host, FileMode::kInput);
  OutputText(host, name + " - ");
  EmptyStore(host);
  std::string first = file->AtEnd() ? std::string() : file->ReadLine();
  if (first.compare(0, 3, "VTN") == 0) {
    OutputText(host, first + " This program is already compiled." + kNewLine + "\a");
    return;
  }
  ReadSourceLines(host, *file, std::move(first), 2303);
  file.reset();
  std::string output = OutputName(name, extension);
  WriteTokenizedFile(host, output);
  OutputText(host, output + kNewLine);
}

}  // namespace

int ReadTokenizedFile(Host& host, const std::string& host_path) {
  ProgramStore& p = host.program;
  p.highest_line = 0;
  auto file = File::Open(host_path, FileMode::kInput);
  p.lines.Set(0, file->ReadLine());
  double count = file->AtEnd() ? 0 : NumericValue(file->ReadLine());
  // Bounded by the file itself: a count larger than its pairs runs into the
  // end of the file (62) or the table's bound (9) first.
  for (double i = 0; i < count; ++i) {
    std::string name = ReadField(*file, false);
    std::string value = ReadField(*file, true);
    std::replace(value.begin(), value.end(), '\xfe', ' ');
    // The empty name is slot 1's placeholder; it names nothing.
    if (name.empty()) {
      if (host.variables.count == 0) host.variables.Set(name, std::move(value));
      continue;
    }
    host.variables.Set(name, std::move(value));
  }
  int n = 0;
  while (!file->AtEnd()) {
    if (n >= ProgramStore::kLastLine) RaiseError(9, 2304);
    p.lines.Set(size_t(++n), file->ReadLine());
    p.highest_line = n;
  }
  return n;
}

void WriteTokenizedFile(Host& host, const std::string& given) {
  std::string name = UpperFileName(given);
  bool library = IsLibraryName(UpperText(name));
  OutputText(host, "[" + name + "]");
  std::vector<std::string> lines(host.program.lines.begin(), host.program.lines.end());
  CompileStore(host, lines, library);
  CopyToStore(host, lines);
  ProgramStore& p = host.program;
  p.highest_line = 0;
  for (int i = ProgramStore::kLastLine; i >= 1; --i) {
    if (!p.lines[size_t(i)].empty()) {
      p.highest_line = i;
      break;
    }
  }

  const VariableTable& v = host.variables;
  std::string text = p.lines[0] + kNewLine;
  text += " " + std::to_string(v.count) + " " + kNewLine;
  for (int i = 1; i <= v.count; ++i)
    text += "\"" + v.names[size_t(i)] + "\",\"" + v.values[size_t(i)].text() + "\"" + kNewLine;
  for (int i = 1; i <= ProgramStore::kLastLine && !p.lines[size_t(i)].empty(); ++i)
    text += p.lines[size_t(i)] + kNewLine;

  ResolvedPath path = host.drives.ResolveForFile(name);
  auto file = File::Open(path.host, FileMode::kOutput);
  file->Write(text);
}

void CompileFiles(Host& host, const std::string& tail) {
  OutputText(host,
             std::string(kNewLine) + kNewLine + "^0^BThe VORTAN Compiler" + kNewLine + kNewLine);
  std::string args(TrimBlanks(tail));
  size_t blank = args.find(' ');
  if (blank == std::string::npos) {
    ShowUsage(host);
    throw HostExit{0};
  }
  std::string extension = args.substr(0, blank);
  std::vector<std::string> patterns;
  for (size_t i = blank; i < args.size();) {
    size_t b = args.find_first_not_of(' ', i);
    if (b == std::string::npos) break;
    size_t e = args.find(' ', b);
    if (e == std::string::npos) e = args.size();
    patterns.push_back(args.substr(b, e - b));
    i = e;
  }
  try {
    for (const std::string& pattern : patterns) {
      std::vector<std::string> matches = Matches(host, pattern);
      if (matches.empty()) {
        OutputText(host, "\a" + pattern + " - not found!" + kNewLine);
        continue;
      }
      for (const std::string& name : matches) CompileOne(host, name, extension);
    }
  } catch (const RunError& e) {
    // No program runs in compile mode: report and end rather than restart.
    std::string report = ErrorReport(host, e.code, e.site);
    OutputText(host, std::string(kNewLine) + kNewLine + report + kNewLine);
    throw HostExit{1, "the compile failed: " + report};
  }
  throw HostExit{0};
}

}  // namespace vortan
