// The one exception type of the host: a numbered run-time error with the
// stable site number the error report shows after " -pgm-ctr". Platform
// failures use it too, with the host's code mapped from the system error.
#pragma once

namespace vortan {

struct RunError {
  int code;
  int site;
};

// `RaiseError`: `site` is a stable number naming the place in the host that
// raised it. Every room may call it; only the run loop's error handler
// catches it.
[[noreturn]] void RaiseError(int code, int site);

// Maps an errno value onto the host's error codes (53 missing file, 70
// permission, ...). `missing_code` is what ENOENT means at the call site:
// 53 for a file, 76 for a path.
int MapSystemError(int err, int missing_code = 53);

[[noreturn]] void ThrowSystemError(int err, int site, int missing_code = 53);

}  // namespace vortan
