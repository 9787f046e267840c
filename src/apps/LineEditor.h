// The line editor: a document of 5000 lines held in memory, loaded from and
// saved to one file, and edited with one-letter commands at a "*" prompt.
// The handler (EDLIN) is declared with the others in interp/Handlers.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vortan {

class File;

struct LineDocument {
  static constexpr int kLines = 5000;
  // A line is kept to this many bytes, as loaded or typed, so a whole
  // document stays under kLines * kLineBytes bytes of text (about 20 MB).
  static constexpr size_t kLineBytes = 4096;

  LineDocument() : lines(kLines + 1) {}
  // Lines 1 to kLines; line 0 exists and is unused. Every line starts empty.
  std::vector<std::string> lines;

  // The last non-empty line, 0 for an empty document.
  int LastUsed() const;
  // The saved form: lines 1 to LastUsed(), each followed by CR LF.
  std::string SavedText() const;
};

// Reads `file` into lines 1, 2, ... of `document`. Returns true when line
// 5000 was filled, so reading stopped there (the file is too big).
bool LoadDocument(File& file, LineDocument& document);

}  // namespace vortan
