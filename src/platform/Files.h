// Files by number: the open modes the statements use (input, output,
// append, binary, shared random access with a record length), text reads
// that accept CR LF, LF or CR and stop at Ctrl-Z, and the numbering rule
// (lowest free number from 1, never one the host holds).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vortan {

enum class FileMode { kInput, kOutput, kAppend, kBinary, kRandom };

// Record locks for files that several nodes share: shared for a read that
// must see whole records, exclusive for a read-modify-write.
enum class LockKind { kShared, kExclusive };

// What tells one state of a file's contents from another. Any write gives
// the file a new stamp, except that two writes within one tick of the file
// system's clock may leave the same times: a stamp taken while its times
// are that recent proves nothing about later writes (`StampIsSettled`).
struct FileStamp {
  int64_t size = -1;  // -1: no such file
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path names; size -1 when there is none.
FileStamp StampOfPath(const std::string& host_path);
// The same for the entry itself: a symbolic link's own, not its target's.
FileStamp StampOfEntry(const std::string& host_path);
// True when the stamp's times lie far enough in the past that any later
// write must change them.
bool StampIsSettled(const FileStamp& stamp);

// Proof, without a path lookup each time, that a path still leads to the
// file it led to and that no one has written to that file: inotify watches
// on every directory from "/" down (for the one name in each that leads
// on) and on the file itself. Events come only from changes made through
// this machine's kernel, so a path on a network file system, or one that
// cannot be watched, gets no watch and must be looked up as before.
// Writes through a shared memory mapping give no event either.
class NameWatch {
 public:
  NameWatch() = default;
  ~NameWatch();
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;

  // Starts watching `host_path`, an absolute path without "." or ".."
  // parts; false (and nothing watched) when that cannot be done. Whatever
  // happens after this call returns true is seen by Check.
  bool Start(const std::string& host_path);
  // What has happened since Start, or since Check last said kWritten.
  enum class News {
    kNothing,
    kWritten,  // the file's bytes or times may have changed; the path still leads to it
    kMoved,    // the path may lead elsewhere (said until the next Start)
  };
  News Check();
  void Stop();
  bool watching() const { return !watched_.empty(); }

 private:
  struct Watched {
    int wd;
    std::string next;  // the name below this directory; empty: the file
  };
  News Matters(int wd, uint32_t mask, std::string_view name) const;
  int fd_ = -1;
  bool moved_ = false;
  std::vector<Watched> watched_;
};

// Whether a file system of this type (statfs's f_type) reports every change
// to its files as inotify events: the local ones whose changes all pass
// through this kernel.
bool ReportsEveryChange(int64_t file_system_type);

// One open file on a Linux descriptor. Errors raise RunError with the
// mapped code.
class File {
 public:
  static std::unique_ptr<File> Open(const std::string& host_path, FileMode mode,
                                    int record_length = 128);
  // A file for scratch data in `directory` that no name leads to: it is gone
  // when the returned object is, however the work that used it ended.
  static std::unique_ptr<File> OpenTemporary(const std::string& directory);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  FileMode mode() const { return mode_; }
  int record_length() const { return record_length_; }
  const std::string& path() const { return path_; }

  int64_t Length() const;
  FileStamp Stamp() const;
  std::string ReadAt(int64_t offset, size_t count) const;  // short at the end
  void WriteAt(int64_t offset, std::string_view data);
  void Append(const std::string& data);
  void Flush();

  // An fcntl record lock on bytes offset .. offset + length - 1 (length 0:
  // to the end of the file, however far it grows), waiting until it is
  // granted. The lock belongs to this open file, not to the process: two
  // File objects on one file exclude each other, and closing some other
  // descriptor of the file leaves it held. Closing the file releases it.
  void Lock(LockKind kind, int64_t offset = 0, int64_t length = 0);
  // The same without waiting: false when another holder is in the way.
  bool TryLock(LockKind kind, int64_t offset = 0, int64_t length = 0);
  void Unlock(int64_t offset = 0, int64_t length = 0);
  // Whether some other open file holds a lock on any of those bytes (one
  // this file holds does not count). Asks without taking anything.
  bool LockedElsewhere(int64_t offset, int64_t length) const;
  // Called just before every Lock, so a test can act as another node
  // that gets in first.
  void SetBeforeLock(std::function<void()> hook) { before_lock_ = std::move(hook); }

  // Sequential text reading (mode kInput). ReadLine raises 62 at the end.
  bool AtEnd();
  std::string ReadLine();
  // One byte of sequential input; -1 at the end.
  int ReadByte();
  void UnreadByte();
  // Sequential writes (kOutput, kAppend).
  void Write(const std::string& data);

 private:
  File() = default;
  bool Fill();
  int fd_ = -1;
  FileMode mode_ = FileMode::kInput;
  int record_length_ = 128;
  std::string path_;
  // Read-ahead buffer for sequential input.
  std::string buffer_;
  size_t buffer_pos_ = 0;
  int64_t read_offset_ = 0;
  bool hit_eof_mark_ = false;
  std::function<void()> before_lock_;
};

// Holds a lock on the whole file for one step; released on every way out.
class FileLock {
 public:
  FileLock(File& file, LockKind kind) : file_(file) { file_.Lock(kind); }
  ~FileLock() {
    try {
      file_.Unlock();
    } catch (...) {
      // The lock goes with the descriptor at the latest.
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  File& file_;
};

class FileTable {
 public:
  static constexpr int kMaxNumber = 255;
  // Numbers the host holds for itself while in use.
  static constexpr int kPortNumber = 5;
  static constexpr int kConnectNumber = 6;
  static constexpr int kLockNumber = 22;

  File* Get(int number) const;                       // nullptr when not open
  File& Require(int number) const;                   // raises 52 when not open
  void Put(int number, std::unique_ptr<File> file);  // raises 55 when open
  void Close(int number);
  void CloseAll();
  // Lowest number from 1 that is free and not held by the host.
  int FreeNumber() const;
  void SetHeld(int number, bool held) { held_[number] = held; }

 private:
  std::array<std::unique_ptr<File>, kMaxNumber + 1> files_;
  std::array<bool, kMaxNumber + 1> held_{};
};

}  // namespace vortan
