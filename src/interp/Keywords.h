// The keyword table: the 309 keywords in their fixed order (the order is
// part of the tokenized file format), each with its statement handler.
#pragma once

#include <string_view>

namespace vortan {

struct Host;
using Handler = void (*)(Host&);

struct KeywordEntry {
  std::string_view name;  // the keyword itself; `KeywordName` pads it
  Handler handler;
};

// Entries 0 (the default word handler) to 309.
const KeywordEntry& Keyword(int index);
// The 10-character table name: a blank, the keyword, blanks.
std::string KeywordName(int index);
// The index of a keyword (upper case), 0 when the word is none.
int KeywordIndex(std::string_view word);

}  // namespace vortan
