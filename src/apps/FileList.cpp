// PCBTYPE: pages through a list file (the layout is in FileList.h) and
// gives the file names the caller typed at the page prompt, upper-cased.
#include "apps/FileList.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Cp437.h"
#include "platform/Files.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"

namespace vortan {

namespace {

bool IsContinuation(const std::string& line) {
  size_t first = line.find_first_not_of(' ');
  return first != std::string::npos && line[first] == '|';
}

}  // namespace

bool ListReader::NextLine(std::string& line) {
  if (file_.AtEnd()) return false;
  line = file_.ReadLine();
  return true;
}

bool ListReader::NextEntry(ListEntry& entry) {
  if (ahead_) {
    entry.text = std::move(*ahead_);
    ahead_.reset();
  } else if (!NextLine(entry.text)) {
    return false;
  }
  entry.lines = 1;
  std::string line;
  while (NextLine(line)) {
    if (!IsContinuation(line)) {
      ahead_ = std::move(line);
      break;
    }
    std::replace(line.begin(), line.end(), '|', ' ');
    entry.text += "\r\n";
    entry.text += line;
    ++entry.lines;
  }
  return true;
}

bool ListReader::MoreLines() {
  return ahead_.has_value() || !file_.AtEnd();
}

namespace {

// A page holds this many lines of entries under the two headings.
constexpr int kPageLines = 20;

constexpr const char* kMorePrompt = "[S]top, [N]on-stop, [D]ownload, or [ENTER] for more --> ";
constexpr const char* kEndPrompt = "(End of List) .. Enter selection(s) or press [ENTER] --> ";

struct Listing {
  explicit Listing(Host& h) : host(h) {}
  Host& host;
  std::string headings[2];
  int page_lines = 0;
  bool non_stop = false;
  bool stopped = false;
  std::string result;
};

void SendHeadings(Listing& l) {
  for (const std::string& heading : l.headings) OutputText(l.host, heading + "\r\n");
}

// Reads an answer; a GO target run during it stops the listing, since the
// program has moved on.
bool Answer(Listing& l, std::string& answer) {
  answer = ReadLine(l.host);
  if (l.host.session_state.transfer) l.stopped = true;
  return !l.stopped;
}

// `more` is true while entries remain to be shown: the one that filled
// the page is still to come, so only the end of the file gets the
// end-of-list text.
void PagePrompt(Listing& l, bool more) {
  for (;;) {
    OutputText(l.host, more ? kMorePrompt : kEndPrompt);
    std::string answer;
    if (!Answer(l, answer)) return;
    if (answer.empty()) {
      if (more) {
        ClearScreen(l.host);
        SendHeadings(l);
      }
      return;
    }
    std::string upper = UpperText(answer);
    if (upper == "S" || upper == "Q") {
      l.stopped = true;
      return;
    }
    if (upper == "N") {
      l.non_stop = true;
      return;
    }
    if (upper == "D") {
      OutputText(l.host, "Enter filename(s): ");
      std::string names;
      if (!Answer(l, names) || names.empty()) return;
      l.result = UpperText(names);
      l.stopped = true;
      return;
    }
    // File names typed at the prompt itself.
    if (upper.size() > 1) {
      l.result = std::move(upper);
      l.stopped = true;
      return;
    }
  }
}

void ShowList(Listing& l, File& file, const std::string& search) {
  ListReader reader(file);
  for (std::string& heading : l.headings) {
    if (!reader.NextLine(heading)) return;
    OutputText(l.host, heading + "\r\n");
  }
  ListEntry entry;
  while (reader.NextEntry(entry)) {
    if (search.empty() || UpperText(entry.text).find(search) != std::string::npos) {
      if (!l.non_stop) l.page_lines += entry.lines;
      if (l.page_lines > kPageLines) {
        PagePrompt(l, true);
        if (l.stopped) return;
        l.page_lines = l.non_stop ? 0 : entry.lines;
      }
      OutputText(l.host, entry.text + "\r\n");
    }
    std::string key = UpperText(ReadKey(l.host));
    if (key == "\x1b" || key == "X" || key == "S" || key == "Q") return;
  }
  if (l.page_lines > 0) PagePrompt(l, false);
}

}  // namespace

void StatementPcbtype(Host& host) {
  std::string name = FetchArgument(host);
  std::string search = UpperText(FetchArgument(host));
  Listing l(host);
  if (!name.empty()) {
    ResolvedPath path = host.drives.Resolve(name);
    if (path.exists) {
      std::unique_ptr<File> file = File::Open(path.host, FileMode::kInput);
      ShowList(l, *file, search);
    }
  }
  // The names are the caller's text, shown unexpanded wherever they go.
  NoteCallerText(host, l.result);
  PushArgument(host, std::move(l.result));
}

}  // namespace vortan
