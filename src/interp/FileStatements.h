// What the file, directory, DOS and door statements keep between
// statements: the READ ALL flag, the DIR find-next search, the register
// array and the environment changes SETENV made.
#pragma once

#include <string>
#include <vector>

#include "interp/FileStatementsState.h"
#include "platform/Process.h"

namespace vortan {

struct Host;
class File;

// The environment a program started now receives (NAME=value entries).
std::vector<std::string> ChildEnvironment(const Host& host);

// The value of an environment variable as SETENV has left the host's
// environment, empty when it is not set: the one reading of ENVIRON and
// @ENVIRON. SETENV keeps names upper-cased; the host's own environment is
// asked for the name as written and then upper-cased.
std::string EnvironmentValue(const Host& host, const std::string& name);

// One item by the sequential-input rule of READ: leading blanks skipped;
// a quoted item runs to its closing quote and may hold commas; any other
// ends at a comma or the line end. Raises 62 at the end of the file.
std::string ReadItem(File& f);

}  // namespace vortan
