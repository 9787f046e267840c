// At-functions in text (@CHR(7), @LOCATE(5,10), @CALC(1+2), ...), and the
// helpers the string statements share with them: the time and date texts,
// the LOOKUP file search and the test for a file matching a wild-card name.
#pragma once

#include <string>

#include "text/AtFunctionState.h"

namespace vortan {

struct Host;

// Replaces every at-function present in `text` by its result, from the
// last "@" to the first. Raises 5 for an "@" with a "(" but no ")" after it
// and the errors of the functions themselves.
void ExpandAtFunctions(Host& host, std::string& text);
// The same over a byte mask of the text (text/TextMarks.h): only a free "@"
// is treated, and one whose name a caller wrote is left as it stands.
void ExpandAtFunctions(Host& host, std::string& text, std::string mask);

// The time of day as hh:mm:ss (24-hour clock) and the date as mm-dd-yyyy,
// from the host's clock; shared by @TIME, @DATE, TIME and DATE.
std::string TimeText(Host& host);
std::string DateText(Host& host);

// LOOKUP: the first line of the file that begins with `key`, compared
// without regard to case. Returns false when no line does. Raises 53 for a
// missing file and 62 for an empty one (a line is read before the end is
// tested).
bool LookupLine(Host& host, const std::string& file_name, const std::string& key,
                std::string& line);

// True when at least one normal file (not a directory) matches the DOS
// file specification, wild cards allowed.
bool FileSpecExists(Host& host, const std::string& pattern);

}  // namespace vortan
