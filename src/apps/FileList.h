// The file selection list: a list file of downloadable files shown page by
// page, optionally only the entries holding a search text, with a prompt
// at which the caller stops, goes on non-stop or types file names. The
// handler (PCBTYPE) is declared with the others in interp/Handlers.h.
//
// List file: two heading lines, then entries. An entry is one line and the
// continuation lines after it, those whose first character after leading
// blanks is "|"; shown, every "|" of a continuation line is a blank and
// the lines are joined with CR LF.
#pragma once

#include <optional>
#include <string>

namespace vortan {

class File;

struct ListEntry {
  std::string text;  // as shown: lines joined with CR LF
  int lines = 0;
};

class ListReader {
 public:
  explicit ListReader(File& file) : file_(file) {}
  // The next line as it is (a heading); false at the end of the file.
  bool NextLine(std::string& line);
  // The next entry; false at the end of the file.
  bool NextEntry(ListEntry& entry);
  // True while the file has lines after the entry last read.
  bool MoreLines();

 private:
  File& file_;
  std::optional<std::string> ahead_;  // the first line of the next entry
};

}  // namespace vortan
