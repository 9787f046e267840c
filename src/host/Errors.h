// The error table: every run-time error of the host is a code with a fixed
// message. `RaiseError` itself is in platform/Error.h, where every room
// reaches it.
#pragma once

#include <string>

#include "platform/Error.h"

namespace vortan {

// The message of the error table for `code`, searched in the table's order;
// codes not in the table give "Unknown Error!  Contact Developer!".
std::string ErrorMessage(int code);

}  // namespace vortan
