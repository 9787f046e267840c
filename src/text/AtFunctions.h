// At-functions in text (@CHR(7), @LOCATE(5,10), @CALC(1+2), ...).
#pragma once

#include <string>

namespace vortan {

struct Host;

struct AtFunctionState {
  // The argument text of the most recent at-function or CALC expression;
  // the CRC statement checksums it.
  std::string expression_text;
};

void ExpandAtFunctions(Host& host, std::string& text);

}  // namespace vortan
