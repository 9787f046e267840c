// Communications and session statements (Part 3.8). LOGOUT ends the
// caller's session with error 1 "Normal Exit"; the run loop decides what
// follows (ONLOGOUT, hang-up and restart).
#include "host/Errors.h"
#include "host/Host.h"
#include "interp/Handlers.h"

namespace vortan {

// Error sites 3800-3899.

void StatementLogout(Host&) {
  RaiseError(1, 3801);
}

}  // namespace vortan
