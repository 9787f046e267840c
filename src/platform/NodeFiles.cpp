// Locked appends and record writes with fcntl, and the wall clock.
#include "platform/NodeFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace vortan {

namespace {

// A length of 0 reaches to the end of the file however far it grows, which is how the append and
// the whole-file read lock everything. The call waits for another holder, and a signal that
// interrupts the wait starts it again.
bool LockRange(int fd, short type, long offset, long length) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = offset;
  l.l_len = length;
  while (::fcntl(fd, F_SETLKW, &l) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A write may take only part of the bytes, so the rest is offered again until nothing is left; on
// failure some bytes may already be out.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

bool AppendLineLocked(const std::string& path, std::string_view line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The lock comes before the first byte, so a line that needs several writes is not mixed with
  // those of others who take the same lock.
  bool ok = LockRange(fd, F_WRLCK, 0, 0) && WriteAll(fd, line);
  ::close(fd);  // closing drops the lock
  return ok;
}

bool WriteRecordLocked(const std::string& path, long offset, std::string_view bytes) {
  // Without O_TRUNC the other records in the file stay as they are.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = LockRange(fd, F_WRLCK, offset, long(bytes.size()));
  while (ok) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    // A short write counts as a failure and is not continued.
    ok = n == ssize_t(bytes.size());
    break;
  }
  ::close(fd);
  return ok;
}

std::string ReadFileLocked(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  // A failed lock gives the same empty text as a missing file.
  if (LockRange(fd, F_RDLCK, 0, 0)) {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
  }
  ::close(fd);
  return text;
}

long long WallSeconds() {
  return (long long)::time(nullptr);
}

std::string LocalTimestamp(long long wall_seconds) {
  time_t t = time_t(wall_seconds);
  struct tm tm;
  ::localtime_r(&t, &tm);
  char buf[32];
  ::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

void OperatorMessage(std::string_view line) {
  std::string text(line);
  text += '\n';
  (void)WriteAll(2, text);
}

void WriteStandardOutput(std::string_view text) {
  (void)WriteAll(1, text);
}

}  // namespace vortan
