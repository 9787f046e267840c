// Raising run-time errors, and mapping Linux errno values onto the host's
// error codes.
#include "platform/Error.h"

#include <cerrno>

namespace vortan {

// A listed errno picks its code; one not listed falls to 57. Only ENOENT depends on the call site:
// with `missing_code` 76 a missing entry gives 76, the code ENOTDIR has regardless.
int MapSystemError(int err, int missing_code) {
  switch (err) {
    case ENOENT:
      return missing_code;
    case ENOTDIR:
      return 76;
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;
    case EISDIR:
      return 75;
    case ENOSPC:
    case EDQUOT:
      return 61;
    case EMFILE:
    case ENFILE:
      return 67;
    case EEXIST:
      return 58;
    case ENOTEMPTY:
      return 75;
    case EXDEV:
      return 74;
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
      return 64;
    case EBADF:
      return 52;
    case EBUSY:
      return 55;
    case ENODEV:
    case ENXIO:
      return 68;
    default:
      return 57;
  }
}

void RaiseError(int code, int site) {
  throw RunError{code, site};
}

// Taking the error by value means errno is read at the call, before later cleanup can overwrite
// it.
void ThrowSystemError(int err, int site, int missing_code) {
  throw RunError{MapSystemError(err, missing_code), site};
}

}  // namespace vortan
