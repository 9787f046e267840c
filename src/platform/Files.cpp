// Files on Linux descriptors, with the host's error codes.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/Error.h"

namespace vortan {

namespace {
constexpr int kSite = 9100;
}

std::unique_ptr<File> File::Open(const std::string& host_path, FileMode mode, int record_length) {
  int flags = 0;
  switch (mode) {
    case FileMode::kInput:
      flags = O_RDONLY;
      break;
    case FileMode::kOutput:
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileMode::kAppend:
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    case FileMode::kBinary:
    case FileMode::kRandom:
      flags = O_RDWR | O_CREAT;
      break;
  }
  int fd = ::open(host_path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0 && (mode == FileMode::kRandom || mode == FileMode::kBinary) &&
      (errno == EACCES || errno == EROFS)) {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);  // read-only share
  }
  if (fd < 0) ThrowSystemError(errno, kSite + 1);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw RunError{75, kSite + 2};
  }
  std::unique_ptr<File> f(new File());
  f->fd_ = fd;
  f->mode_ = mode;
  f->record_length_ = record_length > 0 ? record_length : 128;
  f->path_ = host_path;
  return f;
}

std::unique_ptr<File> File::OpenTemporary(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/VTXXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) ThrowSystemError(errno, kSite + 16);
  std::unique_ptr<File> f(new File());
  f->fd_ = fd;
  f->mode_ = FileMode::kRandom;
  f->path_ = directory;
  return f;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t File::Length() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowSystemError(errno, kSite + 3);
  return st.st_size;
}

namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.size = st.st_size;
  s.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changed_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = uint64_t(st.st_ino);
  s.device = uint64_t(st.st_dev);
  return s;
}

}  // namespace

FileStamp File::Stamp() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ThrowSystemError(errno, kSite + 17);
  return StampOf(st);
}

FileStamp StampOfPath(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return FileStamp{};
  return StampOf(st);
}

FileStamp StampOfEntry(const std::string& host_path) {
  struct stat st;
  if (::lstat(host_path.c_str(), &st) != 0) return FileStamp{};
  return StampOf(st);
}

bool StampIsSettled(const FileStamp& stamp) {
  // File times come from a coarse clock that ticks every few milliseconds;
  // a write after this moment is at least a tick later than a stamp this old.
  constexpr int64_t kMargin = 100 * 1000000LL;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  return stamp.modified_ns < now_ns - kMargin && stamp.changed_ns < now_ns - kMargin;
}

bool ReportsEveryChange(int64_t file_system_type) {
  // statfs's magic numbers of the local file systems this is known of; a
  // network or stacked file system (NFS, SMB, FUSE, overlays) can change
  // under another machine's or layer's hand without an event here.
  switch (uint64_t(file_system_type) & 0xFFFFFFFFu) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
      return true;
    default:
      return false;
  }
}

namespace {

// Anything that could make the name below a directory lead elsewhere, or
// the directory itself be another.
constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Anything that changes the file's bytes or times, or takes it away.
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

}  // namespace

bool NameWatch::Start(const std::string& host_path) {
  Stop();
  if (host_path.empty() || host_path[0] != '/') return false;
  // One descriptor for the watch's life: closing one waits for the kernel
  // to retire its watches, a millisecond or more, where taking a watch off
  // does not wait.
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // Each directory from the root down with the name in it that leads on,
  // then the file.
  auto add = [&](const std::string& path, uint32_t events, std::string next) {
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0 || !ReportsEveryChange(int64_t(fs.f_type))) return false;
    int wd = ::inotify_add_watch(fd_, path.c_str(), events);
    if (wd < 0) return false;
    // The same directory twice (a bind mount looping back) would share one
    // watch, and its name could not tell the two apart.
    for (const Watched& w : watched_)
      if (w.wd == wd) return false;
    watched_.push_back({wd, std::move(next)});
    return true;
  };
  std::string directory = "/";
  for (size_t i = 1; i < host_path.size();) {
    size_t j = std::min(host_path.find('/', i), host_path.size());
    std::string part = host_path.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    if (part == "." || part == ".." || !add(directory, kDirectoryEvents, part)) {
      Stop();
      return false;
    }
    if (directory.size() > 1) directory += '/';
    directory += part;
  }
  if (directory.size() <= 1 || !add(directory, kFileEvents, std::string())) {
    Stop();
    return false;
  }
  return true;
}

NameWatch::News NameWatch::Matters(int wd, uint32_t mask, std::string_view name) const {
  if (mask & IN_Q_OVERFLOW) return News::kMoved;  // events were lost
  constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
  for (const Watched& w : watched_) {
    if (w.wd != wd) continue;
    if (mask & kGone) return News::kMoved;
    if (w.next.empty()) return News::kWritten;  // the file itself
    return name == w.next ? News::kMoved : News::kNothing;
  }
  // A watch given up: its number is not handed out again until the
  // numbers wrap around.
  return News::kNothing;
}

NameWatch::News NameWatch::Check() {
  if (watched_.empty()) return News::kMoved;
  constexpr size_t kLargestEvent = sizeof(struct inotify_event) + NAME_MAX + 1;
  alignas(struct inotify_event) char buffer[4096];
  bool written = false;
  while (!moved_) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;  // nothing more has happened
    if (n <= 0) {
      moved_ = true;
      break;
    }
    for (size_t at = 0; at + sizeof(struct inotify_event) <= size_t(n) && !moved_;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      std::string_view name(event->name, event->len ? ::strnlen(event->name, event->len) : 0);
      const News news = Matters(event->wd, event->mask, name);
      moved_ = news == News::kMoved;
      written = written || news == News::kWritten;
      at += sizeof(struct inotify_event) + event->len;
    }
    // Room for one more event left over: the queue was empty.
    if (size_t(n) + kLargestEvent <= sizeof buffer) break;
  }
  if (moved_) return News::kMoved;
  return written ? News::kWritten : News::kNothing;
}

void NameWatch::Stop() {
  for (const Watched& w : watched_) ::inotify_rm_watch(fd_, w.wd);
  watched_.clear();
  moved_ = false;
}

NameWatch::~NameWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::string File::ReadAt(int64_t offset, size_t count) const {
  std::string out(count, '\0');
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd_, out.data() + got, count - got, offset + int64_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, kSite + 4);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  out.resize(got);
  return out;
}

void File::WriteAt(int64_t offset, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, offset + int64_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, kSite + 5);
    }
    done += size_t(n);
  }
}

void File::Append(const std::string& data) {
  WriteAt(Length(), data);
}

void File::Write(const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, kSite + 6);
    }
    done += size_t(n);
  }
}

void File::Flush() {
  ::fdatasync(fd_);
}

namespace {

// Open-file-description locks where the kernel has them, the classic
// per-process ones otherwise; both are fcntl locks and exclude each other.
int SetLock(int fd, short type, int64_t offset, int64_t length, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(offset);
  lock.l_len = off_t(length);
#ifdef F_OFD_SETLKW
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
    if (errno != EINTR) break;
  }
  if (errno != EINVAL) return -1;
  lock.l_pid = 0;
#endif
  for (;;) {
    if (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// The lock of another holder that would keep a write lock on the range out.
bool OtherHolder(int fd, int64_t offset, int64_t length, bool& held) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(offset);
  lock.l_len = off_t(length);
#ifdef F_OFD_GETLK
  if (::fcntl(fd, F_OFD_GETLK, &lock) == 0) {
    held = lock.l_type != F_UNLCK;
    return true;
  }
  if (errno != EINVAL) return false;
  lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(offset);
  lock.l_len = off_t(length);
#endif
  if (::fcntl(fd, F_GETLK, &lock) != 0) return false;
  held = lock.l_type != F_UNLCK;
  return true;
}

}  // namespace

bool File::LockedElsewhere(int64_t offset, int64_t length) const {
  bool held = false;
  if (!OtherHolder(fd_, offset, length, held)) ThrowSystemError(errno, kSite + 18);
  return held;
}

void File::Lock(LockKind kind, int64_t offset, int64_t length) {
  if (before_lock_) before_lock_();
  short type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  if (SetLock(fd_, type, offset, length, true) != 0) ThrowSystemError(errno, kSite + 13);
}

bool File::TryLock(LockKind kind, int64_t offset, int64_t length) {
  short type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
  if (SetLock(fd_, type, offset, length, false) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  ThrowSystemError(errno, kSite + 15);
}

void File::Unlock(int64_t offset, int64_t length) {
  if (SetLock(fd_, F_UNLCK, offset, length, false) != 0) ThrowSystemError(errno, kSite + 14);
}

bool File::Fill() {
  if (hit_eof_mark_) return false;
  if (buffer_pos_ < buffer_.size()) return true;
  buffer_ = ReadAt(read_offset_, 4096);
  buffer_pos_ = 0;
  read_offset_ += int64_t(buffer_.size());
  if (buffer_.empty()) return false;
  size_t z = buffer_.find('\x1a');
  if (z != std::string::npos) {
    // Ctrl-Z ends a DOS text file; nothing after it is read.
    buffer_.resize(z);
    hit_eof_mark_ = true;
    return !buffer_.empty();
  }
  return true;
}

bool File::AtEnd() {
  if (buffer_pos_ < buffer_.size()) return false;
  if (hit_eof_mark_) return true;
  return !Fill();
}

int File::ReadByte() {
  if (buffer_pos_ >= buffer_.size() && !Fill()) return -1;
  if (buffer_pos_ >= buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[buffer_pos_++]);
}

void File::UnreadByte() {
  if (buffer_pos_ > 0) --buffer_pos_;
}

std::string File::ReadLine() {
  if (AtEnd()) throw RunError{62, kSite + 7};
  std::string line;
  // A line is taken a read-ahead buffer at a time, up to its CR or LF.
  while (buffer_pos_ < buffer_.size() || Fill()) {
    const char* begin = buffer_.data() + buffer_pos_;
    size_t left = buffer_.size() - buffer_pos_;
    const void* cr = std::memchr(begin, '\r', left);
    size_t before_cr = cr ? size_t(static_cast<const char*>(cr) - begin) : left;
    const void* lf = std::memchr(begin, '\n', before_cr);
    size_t n = lf ? size_t(static_cast<const char*>(lf) - begin) : before_cr;
    line.append(begin, n);
    buffer_pos_ += n;
    if (n == left) continue;  // the line goes on in the next buffer
    if (buffer_[buffer_pos_++] == '\r') {
      int d = ReadByte();
      if (d >= 0 && d != '\n') UnreadByte();
    }
    break;
  }
  return line;
}

File* FileTable::Get(int number) const {
  if (number < 1 || number > kMaxNumber) return nullptr;
  return files_[number].get();
}

File& FileTable::Require(int number) const {
  if (number < 1 || number > kMaxNumber) throw RunError{52, kSite + 8};
  File* f = files_[number].get();
  if (!f) throw RunError{52, kSite + 9};
  return *f;
}

void FileTable::Put(int number, std::unique_ptr<File> file) {
  if (number < 1 || number > kMaxNumber) throw RunError{52, kSite + 10};
  if (files_[number]) throw RunError{55, kSite + 11};
  files_[number] = std::move(file);
}

void FileTable::Close(int number) {
  if (number >= 1 && number <= kMaxNumber) files_[number].reset();
}

void FileTable::CloseAll() {
  for (auto& f : files_) f.reset();
}

int FileTable::FreeNumber() const {
  for (int n = 1; n <= kMaxNumber; ++n)
    if (!files_[n] && !held_[n]) return n;
  throw RunError{67, kSite + 12};
}

}  // namespace vortan
