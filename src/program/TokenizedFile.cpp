// Tokenized script files. Reading and writing them arrives with the
// compiler; until then such a file cannot be loaded.
#include "program/TokenizedFile.h"

#include "host/Errors.h"
#include "host/Host.h"
#include "term/Output.h"

namespace vortan {

int ReadTokenizedFile(Host&, const std::string&) { RaiseError(5, 2301); }

void WriteTokenizedFile(Host&, const std::string&) { RaiseError(5, 2302); }

void CompileFiles(Host& host, const std::string&) {
  OutputText(host, "Compiling script files is not built yet.\r\n");
}

}  // namespace vortan
