// Loading, compiling, saving and listing the program store.
#include "program/ProgramStore.h"

#include <memory>

#include "host/Host.h"
#include "interp/Variables.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "program/TokenizedFile.h"
#include "program/Tokenizer.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"
#include "text/Number.h"
#include "text/Replace.h"
#include "text/StringFunctions.h"

namespace vortan {

namespace {

// Fills the program store from typed lines or a file, compiles it in memory, finds jump targets in
// it, and writes it out as a file or a listing. A load empties the store first, then either reads
// a tokenized file directly or gathers source lines, which may then be compiled. Compiling works
// on a copy of the lines and puts the result back through Set, so the store's generation moves on
// and remembered label places go stale. Blanked lines can leave the highest line too high, so
// saving and listing work it out again before using it.
constexpr int kMaxLabels = 256;

int RecomputeHighest(Host& host) {
  ProgramStore& p = host.program;
  p.highest_line = 0;
  for (int i = ProgramStore::kLastLine; i >= 1; --i) {
    if (!TrimTrailingBlanks(p.lines[size_t(i)]).empty()) {
      p.highest_line = i;
      break;
    }
  }
  return p.highest_line;
}

bool Found(Host& host, const std::string& name) {
  return host.drives.Resolve(name).exists;
}

}  // namespace

std::string& ProgramName(Host& host) {
  return host.session.entries[3];
}

// The result is appended to a name as it is, so an extension set in the store must carry its own
// dot.
std::string DefaultExtension(const Host& host) {
  if (!host.program.extension.empty()) return host.program.extension;
  return host.output.terminal_mode != 0 ? ".TTY" : ".PRO";
}

// Lines already empty are not written again, so emptying an empty store leaves its generation, and
// the label places that depend on it, unchanged.
void EmptyStore(Host& host) {
  for (size_t i = 0; i < ProgramLines::size(); ++i)
    if (!host.program.lines[i].empty()) host.program.lines.Set(i, {});
  host.program.highest_line = 0;
}

void EnterLine(Host& host, const std::string& text) {
  double number = NumericValue(text);
  size_t blank = text.find(' ');
  if (blank == std::string::npos || number > ProgramStore::kLastLine) {
    LocalWrite(host, "ILLEGAL PROGRAM LINE\r\n\a");
    return;
  }
  int n = int(number);
  if (n < 0) RaiseError(9, 2101);
  host.program.lines.Set(size_t(n), text.substr(blank + 1));
  if (n > host.program.highest_line) host.program.highest_line = n;
}

void LoadProgram(Host& host, const std::string& given, bool start, bool precompile) {
  ProgramStore& p = host.program;
  std::string name = given;
  if (name.empty()) {
    // With no name, the program already in the store is started from counter 0 and no file is
    // read.
    if (start) {
      p.running = true;
      p.counter = 0;
    }
    ProgramName(host).clear();
    if (precompile) CompileProgramStore(host);
    return;
  }
  if (name.find('.') == std::string::npos) name += DefaultExtension(host);
  const std::string asked = name;  // the message names it, not the last variant
  if (!Found(host, name)) {
    // Each step rewrites the extension left by the one before. With the default .PRO, GAME.PRO is
    // tried as GAME.TTY, GAME.BBS, GAME.PRO and GAME.PRX, and the first that exists is loaded.
    const char* chain[][2] = {
        {nullptr, ".TTY"}, {".TTY", ".BBS"}, {".BBS", ".PRO"}, {".PRO", ".PRX"}};
    bool found = false;
    for (auto& step : chain) {
      std::string from = step[0] ? step[0] : DefaultExtension(host);
      ReplaceAll(name, from, step[1]);
      if (Found(host, name)) {
        found = true;
        break;
      }
    }
    if (!found) {
      OutputText(host, asked + ": File Not Found.\r\n");
      p.running = false;
      ProgramName(host) = name;
      if (precompile) CompileProgramStore(host);
      return;
    }
  }
  ResolvedPath path = host.drives.ResolveForFile(name);
  auto file = File::Open(path.host, FileMode::kInput);
  // The readers set only the lines they find, so without this the tail of a longer earlier program
  // would remain.
  EmptyStore(host);
  std::string first = file->ReadLine();
  if (first.compare(0, 3, "VTN") == 0) {
    // ReadTokenizedFile opens the path itself and reads from the tag on, so this handle, already
    // past the first line, is given up.
    file.reset();
    if (first != kVersionTag) {
      OutputText(host, first + " Wrong version for tokenized program\r\n\a");
      p.running = false;
      return;
    }
    ReadTokenizedFile(host, path.host);
    p.counter = 0;
    p.running = start;
    return;
  }
  ReadSourceLines(host, *file, std::move(first), 2102);
  p.counter = 0;
  p.running = start;
  ProgramName(host) = name;
  file.reset();
  if (precompile) CompileProgramStore(host);
}

void ReadSourceLines(Host& host, File& file, std::string first, int site) {
  ProgramStore& p = host.program;
  int n = 0;
  bool have = true;
  std::string line = std::move(first);
  while (have) {
    while (!line.empty() && line.back() == '_' && !file.AtEnd()) line += file.ReadLine();
    // The gathered lines stay one store line with CR LF between them; TokenizeLine later takes
    // each CR as a statement separator.
    if (line.find('{') != std::string::npos) {
      while (line.find('}') == std::string::npos && !file.AtEnd()) line += "\r\n" + file.ReadLine();
    }
    // Counts joined lines, not lines of the file: the 1001st raises the error, before the highest
    // line is set.
    if (++n > ProgramStore::kLastLine) RaiseError(9, site);
    p.lines.Set(size_t(n), std::move(line));
    have = !file.AtEnd();
    if (have) line = file.ReadLine();
  }
  p.highest_line = n;
}

void CompileStore(Host& host, std::vector<std::string>& lines, bool library) {
  TokenizerState& t = host.tokenizer;
  struct Label {
    std::string text;
    int line;
  };
  std::vector<Label> labels;
  std::vector<std::string> out(lines.size());
  // Literal numbering must run on across the whole store, since restarting it on each line would
  // give two literals the same marker. Restore ends this mode even when an error is thrown.
  t.continuous = true;
  t.literal_low = 176;
  t.literal_high = library ? 219 : 176;
  struct Restore {
    TokenizerState& t;
    ~Restore() { t.continuous = false; }
  } restore{t};
  int count = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    TokenizeLine(host, line);
    if (line.empty()) continue;
    ++count;
    // "A B NAME PROC" becomes the variable NAME with the value "A B" and takes up no program line.
    // This is tested first because a procedure's body may itself begin with a keyword mark.
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, "PROC") == 0) {
      --count;
      std::string rest = line.size() >= 5 ? line.substr(0, line.size() - 5) : std::string();
      size_t blank = rest.rfind(' ');
      if (blank != std::string::npos)
        AssignVariable(host, rest.substr(blank + 1), rest.substr(0, blank));
      continue;
    }
    if (line[0] == '\x02') {
      out[size_t(count)] = std::move(line);
      PrintAtSavedCursor(host, std::to_string(count));
      continue;
    }
    if (labels.size() >= kMaxLabels) RaiseError(9, 2103);
    size_t blank = line.find(' ');
    labels.push_back({line.substr(0, blank), count});
    if (blank == std::string::npos) {
      --count;
    } else {
      size_t b = line.find_first_not_of(' ', blank);
      out[size_t(count)] = b == std::string::npos ? std::string() : line.substr(b);
      if (out[size_t(count)].empty()) --count;
    }
  }
  // Labels are replaced only once all are collected, because a line may name a label that comes
  // further down.
  for (int i = 1; i <= count; ++i) {
    std::string& line = out[size_t(i)];
    if (line.empty()) continue;
    for (const Label& l : labels) ReplaceAll(line, l.text, std::to_string(l.line));
  }
  for (size_t i = 1; i < lines.size(); ++i) lines[i] = std::move(out[i]);
  lines[0] = kVersionTag;
}

// Compiling drops empty lines, lone labels and procedures and closes the gaps, so the highest line
// has to be found again.
void CompileProgramStore(Host& host) {
  std::vector<std::string> lines(host.program.lines.begin(), host.program.lines.end());
  CompileStore(host, lines);
  for (size_t i = 0; i < lines.size(); ++i) host.program.lines.Set(i, std::move(lines[i]));
  RecomputeHighest(host);
}

int FindLabelLine(const ProgramStore& store, std::string_view label, int from) {
  if (label.empty()) return -1;
  // Compared a byte at a time, with no upper-cased copies: a jump looks at
  // every line above its target, and nearly every one differs at its first
  // byte.
  auto begins_with_label = [label](const std::string& line) {
    if (line.size() < label.size()) return false;
    for (size_t k = 0; k < label.size(); ++k)
      if (UpperChar((unsigned char)line[k]) != UpperChar((unsigned char)label[k])) return false;
    return true;
  };
  for (int i = from; i <= ProgramStore::kLastLine; ++i)
    if (begins_with_label(store.lines[size_t(i)])) return i;
  return -1;
}

// A label's length and its first and last bytes pick one of 16 slots: "GO" gives 14 + 71 + 237 =
// 322, slot 2. Labels sharing a slot displace each other, which costs a new search but not a wrong
// answer, as the label itself is compared. A failed search is kept too, as -1.
int JumpLabelLine(ProgramStore& store, std::string_view label) {
  if (label.empty()) return -1;
  size_t slot = (label.size() * 7 + (unsigned char)label[0] + (unsigned char)label.back() * 3) %
                LabelPlaces::kSlots;
  LabelPlaces::Place& place = store.labels.places[slot];
  uint64_t generation = store.lines.generation();
  if (place.generation != generation || place.label != label) {
    place.line = FindLabelLine(store, label, 0);
    place.label.assign(label);
    place.generation = generation;
  }
  return place.line;
}

void SaveProgram(Host& host, const std::string& given) {
  int highest = RecomputeHighest(host);
  std::string name = given;
  if (name.find('.') == std::string::npos) name += DefaultExtension(host);
  ResolvedPath path = host.drives.ResolveForFile(name);
  auto file = File::Open(path.host, FileMode::kOutput);
  std::string text;
  // Empty lines below the highest are written as well, so the lines after them keep their
  // positions.
  for (int i = 1; i <= highest; ++i) text += host.program.lines[size_t(i)] + "\r\n";
  file->Write(text);
  ProgramName(host) = name;
}

void ListProgram(Host& host, int from, int to) {
  int highest = RecomputeHighest(host);
  if (from == 0) {
    from = 1;
    to = highest;
  } else {
    if (to == 0 || to < from) to = from;
    if (to > highest) to = highest;
  }
  if (from < 0) RaiseError(9, 2104);
  for (int i = from; i <= to; ++i) {
    const std::string& line = host.program.lines[size_t(i)];
    if (!line.empty()) {
      // Listed as stored, without expansion, so a listing shows the codes.
      std::string text = NumberText(i, 7) + " " + line + "\r\n";
      LocalWrite(host, text);
      RemoteWrite(host, text);
    }
    // The key is read after empty lines too, so Escape can end the listing inside a gap.
    if (ReadKey(host) == "\x1b") break;
  }
}

}  // namespace vortan
