// `RaiseError` and the error table: every run-time error of the host is a
// code with a fixed message, raised as one exception type.
#pragma once

#include <string>

#include "platform/Error.h"

namespace vortan {

// `site` is a stable number naming the place in the host that raised it.
[[noreturn]] void RaiseError(int code, int site);

// The message of the error table for `code`, searched in the table's order;
// codes not in the table give "Unknown Error!  Contact Developer!".
std::string ErrorMessage(int code);

}  // namespace vortan
