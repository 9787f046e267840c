// Whole entries of the file system on the POSIX calls.
#include "platform/FileSystem.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vortan {

namespace {

// errno means something only after a failure, so it is read only then, directly after the call
// whose result comes in as `rc`.
int Result(int rc) {
  return rc == 0 ? 0 : errno;
}

}  // namespace

// lstat does not follow the link. A failed lstat also gives false, so false does not prove that
// the entry exists.
bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// On failure `real` keeps its old value.
int RealPath(const std::string& path, std::string& real) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return errno;
  real = buf;
  return 0;
}

int DeleteFile(const std::string& path) {
  return Result(::unlink(path.c_str()));
}

int DeleteFileIfPresent(const std::string& path) {
  int err = DeleteFile(path);
  return err == ENOENT ? 0 : err;
}

int RenameEntry(const std::string& from, const std::string& to) {
  return Result(::rename(from.c_str(), to.c_str()));
}

int MakeDirectory(const std::string& path) {
  return Result(::mkdir(path.c_str(), 0755));
}

int RemoveDirectory(const std::string& path) {
  return Result(::rmdir(path.c_str()));
}

bool EntryExists(int error) {
  return error == EEXIST;
}

// POSIX lets rmdir report a directory with entries as either ENOTEMPTY or EEXIST, hence both.
bool DirectoryInUse(int error) {
  return error == ENOTEMPTY || error == EEXIST || error == EBUSY;
}

}  // namespace vortan
