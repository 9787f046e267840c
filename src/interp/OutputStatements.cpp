// Output and input statements.
#include <string>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "term/Output.h"

namespace vortan {

// PRINT outputs every remaining argument, one at a time, then CR LF.
void StatementPrint(Host& host) {
  do {
    OutputText(host, FetchArgument(host));
  } while (ArgumentsLeft(host));
  OutputText(host, "\r\n");
}

}  // namespace vortan
