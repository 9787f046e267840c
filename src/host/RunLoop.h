// The run loop and the one error handler: statements from the program
// store or the command prompt, every run-time error reported in one format
// and resolved by ONERROR, Retry/Cancel/Skip, ONLOGOUT, or a restart.
#pragma once

#include <string>
#include <utility>

#include "host/RunState.h"

namespace vortan {

struct Host;

// Thrown to leave the host: the process ends with `status`. An end by
// error (status not 0) says why in `why`, for the line on standard error.
struct HostExit {
  HostExit(int status_, std::string why_ = {}) : status(status_), why(std::move(why_)) {}
  int status;
  std::string why;
};
// Thrown for a full restart: a fresh Host in the same process.
struct FullRestart {};
// Thrown to reach the recycle point of start-up.
struct Recycle {};

// Shown to a caller who would reach the command prompt without privilege;
// the call then ends.
constexpr const char* kNoCommandModeNotice = "Command mode is not open to callers.";

[[noreturn]] void RunLoop(Host& host);
// For errors raised before the run loop runs (serving the port, the
// connect statement): the one error handler, then the run loop.
[[noreturn]] void HandleErrorThenRun(Host& host, int code, int site);

// Tokenizes and runs one statement with a fresh argument list, as a typed
// statement runs; errors reach the caller.
void RunStatement(Host& host, const std::string& text);

// The error handler's report line, as shown (without the leading new lines).
std::string ErrorReport(Host& host, int code, int site);

}  // namespace vortan
