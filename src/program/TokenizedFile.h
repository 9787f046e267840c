// Tokenized script files: the program store and the variable table written
// as one file that loads without tokenizing again, and the compiler command.
#pragma once

#include <string>
#include <vector>

namespace vortan {

struct Host;

// Reads a tokenized file at `host_path` into lines 0.. of the store.
// Returns the number of program lines read.
int ReadTokenizedFile(Host& host, const std::string& host_path);
// Compiles the store in place and writes it to the DOS file `name`.
void WriteTokenizedFile(Host& host, const std::string& name);
// The compile mode of the command tail ("-PRX GAME.PRO"); the host ends after it.
void CompileFiles(Host& host, const std::string& tail);

}  // namespace vortan
