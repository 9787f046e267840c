// String and number statements: each takes its arguments and pushes a
// result, so they nest like functions.
#include <string>

#include "host/Errors.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "text/Number.h"

namespace vortan {

void StatementLeft(Host& host) {
  std::string text = FetchArgument(host);
  int n = WholeArgument(FetchArgument(host));
  if (n < 0) RaiseError(5, 3401);
  if (size_t(n) < text.size()) text.resize(size_t(n));
  PushArgument(host, std::move(text));
}

}  // namespace vortan
