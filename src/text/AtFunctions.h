// At-functions in text (@CHR(7), @LOCATE(5,10), @CALC(1+2), ...).
#pragma once

#include <string>

namespace vortan {

struct Host;

void ExpandAtFunctions(Host& host, std::string& text);

}  // namespace vortan
