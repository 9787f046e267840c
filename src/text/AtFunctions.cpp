// At-function expansion. The table of functions grows with the terminal
// statements; until a function exists its text passes unchanged.
#include "text/AtFunctions.h"

namespace vortan {

void ExpandAtFunctions(Host&, std::string&) {}

}  // namespace vortan
