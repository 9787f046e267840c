// The check mode: a script source read as the loader reads it and split
// into words as the tokenizer splits them, reporting by source line what
// would otherwise go wrong without a word at run time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vortan {

struct CheckFinding {
  int line;  // source line, from 1
  std::string message;
};

// The field names of a table named in a USE statement (the name as the
// statement gives it); nullopt when there is no such table.
using TableFields = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

// Checks a source program given as its text lines (as the line reader
// returns them). Findings come in line order.
std::vector<CheckFinding> CheckSource(const std::vector<std::string>& source,
                                      const TableFields& table_fields = {});

// `vortan --check FILE...`: true when the arguments ask for it, with the
// exit status in `status` (0 clean, 1 findings, 2 a file that cannot be
// checked). Reads the files only: no configuration, nothing written.
bool RunCheckOption(int argc, char** argv, int& status);

}  // namespace vortan
