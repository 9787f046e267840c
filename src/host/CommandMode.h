// The command prompt of the local console: read a statement, run it,
// report an error as a line with its code and message, read the next.
#pragma once

#include <string>

namespace vortan {

struct Host;

// Returns when piped input ends.
void CommandMode(Host& host);

// Runs one typed or given statement with a fresh argument list.
void RunStatement(Host& host, const std::string& text);

}  // namespace vortan
