// The block protocol both ways, and the files behind it. A block on the
// line:
//
//   offset  size        field
//   0       1           SOH (128 data bytes) or STX (1024)
//   1       1           block number, 1 first, counting modulo 256
//   2       1           255 minus the block number
//   3       128 / 1024  data; the last block is padded with 0x1A
//   +0      1 or 2      the sum of the data bytes modulo 256, or in CRC
//                       mode the CRC-16 of the data, high byte first
//
// The receiver answers ACK or NAK; EOT ends the file, CAN CAN ends the
// transfer. A received file keeps the padding of its last block: the
// protocol carries no length.
#include "platform/Xmodem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

namespace vortan {

namespace {

constexpr unsigned char kSoh = 0x01;
constexpr unsigned char kStx = 0x02;
constexpr unsigned char kEot = 0x04;
constexpr unsigned char kAck = 0x06;
constexpr unsigned char kNak = 0x15;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kCrcCall = 'C';
constexpr char kPad = 0x1A;
constexpr int kTries = 10;
// The receiver asks for CRC this many times before it settles for the
// checksum, for a sender that knows no CRC.
constexpr int kCrcCalls = 4;
constexpr size_t kShort = 128;
constexpr size_t kLong = 1024;

std::array<uint16_t, 256> BuildCrcTable() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = uint16_t(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    table[size_t(i)] = crc;
  }
  return table;
}

uint8_t Checksum(std::string_view bytes) {
  unsigned sum = 0;
  for (unsigned char c : bytes) sum += c;
  return uint8_t(sum);
}

// Milliseconds left until `deadline`, never below 0.
int MsLeft(TransferLine& line, double deadline) {
  double left = (deadline - line.Now()) * 1000;
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : int(std::ceil(left));
}

// What came back for a block or an EOT.
enum class Answer { kAck, kNak, kCancel, kGone };

// Waits for ACK, NAK or CAN CAN, passing over anything else until the
// answer time is up (which counts as a NAK).
Answer AwaitAnswer(TransferLine& line, const XmodemTimers& timers) {
  double deadline = line.Now() + timers.answer_ms / 1000.0;
  bool after_can = false;
  for (;;) {
    int left = MsLeft(line, deadline);
    if (left == 0) return Answer::kNak;
    int c = line.Receive(left);
    if (c == TransferLine::kGone) return Answer::kGone;
    if (c == TransferLine::kTimedOut) return Answer::kNak;
    if (c == kAck) return Answer::kAck;
    if (c == kNak) return Answer::kNak;
    if (c == kCan && after_can) return Answer::kCancel;
    after_can = c == kCan;
  }
}

TransferEnd EndOf(Answer a) {
  return a == Answer::kGone ? TransferEnd::kGone : TransferEnd::kCancelled;
}

// Reads up to `size` bytes, however many reads it takes; false on an error.
bool Fill(TransferSource& source, std::string& pending, size_t size, bool& at_end) {
  while (!at_end && pending.size() < size) {
    char buffer[kLong];
    size_t got = 0;
    if (!source.Read(buffer, std::min(sizeof buffer, size - pending.size()), got)) return false;
    if (got == 0) at_end = true;
    pending.append(buffer, got);
  }
  return true;
}

// Drops what the line still brings after a broken block: until it has been
// quiet for a byte time, or the answer time is up in a flood.
bool Purge(TransferLine& line, const XmodemTimers& timers) {
  double deadline = line.Now() + timers.answer_ms / 1000.0;
  for (;;) {
    int left = MsLeft(line, deadline);
    if (left == 0) return true;
    int c = line.Receive(std::min(left, timers.byte_ms));
    if (c == TransferLine::kGone) return false;
    if (c == TransferLine::kTimedOut) return true;
  }
}

}  // namespace

uint16_t XmodemCrc(std::string_view bytes) {
  static const std::array<uint16_t, 256> kTable = BuildCrcTable();
  uint16_t crc = 0;
  for (unsigned char c : bytes) crc = uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ c) & 0xFF]);
  return crc;
}

void XmodemCancel(TransferLine& line) {
  // More than two, in case one is lost in the other side's noise.
  line.Send(std::string(5, char(kCan)));
}

TransferResult XmodemSend(TransferLine& line, TransferSource& source, const XmodemTimers& timers) {
  TransferResult result;
  // The receiver's first call chooses the check: C for CRC, NAK for the sum.
  bool crc = false;
  double deadline = line.Now() + timers.sender_wait_ms / 1000.0;
  bool after_can = false;
  for (;;) {
    int left = MsLeft(line, deadline);
    if (left == 0) {
      XmodemCancel(line);
      return result;
    }
    int c = line.Receive(left);
    if (c == TransferLine::kGone) {
      result.end = TransferEnd::kGone;
      return result;
    }
    if (c == kCrcCall || c == kNak) {
      crc = c == kCrcCall;
      break;
    }
    if (c == kCan && after_can) {
      result.end = TransferEnd::kCancelled;
      return result;
    }
    after_can = c == kCan;
  }

  std::string pending;
  bool at_end = false;
  unsigned block = 1;
  std::string packet;
  for (;;) {
    if (!Fill(source, pending, kLong, at_end)) {
      XmodemCancel(line);
      result.end = TransferEnd::kFileError;
      return result;
    }
    if (pending.empty()) break;
    // Long blocks while a whole one is left; the tail in short ones, so
    // the padding stays under 128 bytes.
    size_t size = crc && pending.size() >= kLong ? kLong : kShort;
    size_t take = std::min(size, pending.size());
    packet.assign(1, char(size == kLong ? kStx : kSoh));
    packet.push_back(char(block & 0xFF));
    packet.push_back(char(255 - (block & 0xFF)));
    size_t data_at = packet.size();
    packet.append(pending, 0, take);
    packet.append(size - take, kPad);
    std::string_view data(packet.data() + data_at, size);
    if (crc) {
      uint16_t check = XmodemCrc(data);
      packet.push_back(char(check >> 8));
      packet.push_back(char(check & 0xFF));
    } else {
      packet.push_back(char(Checksum(data)));
    }
    Answer answer = Answer::kNak;
    for (int tries = 0; tries < kTries && answer == Answer::kNak; ++tries) {
      line.Send(packet);
      answer = AwaitAnswer(line, timers);
    }
    if (answer != Answer::kAck) {
      if (answer == Answer::kNak) XmodemCancel(line);
      result.end = answer == Answer::kNak ? TransferEnd::kFailed : EndOf(answer);
      return result;
    }
    result.bytes += take;
    pending.erase(0, take);
    ++block;
  }

  // A receiver may NAK the first EOT to be sure it was no noise.
  Answer answer = Answer::kNak;
  for (int tries = 0; tries < kTries && answer == Answer::kNak; ++tries) {
    line.Send(std::string(1, char(kEot)));
    answer = AwaitAnswer(line, timers);
  }
  result.end = answer == Answer::kAck   ? TransferEnd::kDone
               : answer == Answer::kNak ? TransferEnd::kFailed
                                        : EndOf(answer);
  return result;
}

TransferResult XmodemReceive(TransferLine& line, TransferSink& sink, const XmodemTimers& timers) {
  TransferResult result;
  bool crc = true;
  bool started = false;  // a block has come: the check is settled
  bool eot_seen = false;
  int calls = 0;  // C or NAK sent before the first block
  int errors = 0;
  unsigned expected = 1;
  std::string data;
  auto fail = [&](TransferEnd end) {
    if (end != TransferEnd::kGone && end != TransferEnd::kCancelled) XmodemCancel(line);
    result.end = end;
    return result;
  };

  // Asks for the first block: C while CRC may still be had, then NAK.
  auto call = [&]() {
    if (calls >= kCrcCalls) crc = false;
    ++calls;
    line.Send(std::string(1, char(crc ? kCrcCall : kNak)));
  };
  call();
  double deadline = line.Now() + timers.start_ms / 1000.0;

  for (;;) {
    // A header: anything else is noise, passed over until time is up.
    int left = MsLeft(line, deadline);
    int c = left == 0 ? TransferLine::kTimedOut : line.Receive(left);
    if (c == TransferLine::kGone) return fail(TransferEnd::kGone);
    if (c == TransferLine::kTimedOut) {
      if (++errors >= kTries) return fail(TransferEnd::kFailed);
      if (started || eot_seen) {
        line.Send(std::string(1, char(kNak)));
      } else {
        call();
      }
      int wait = started || eot_seen || !crc ? timers.answer_ms : timers.start_ms;
      deadline = line.Now() + wait / 1000.0;
      continue;
    }
    if (c == kCan) {
      int next = line.Receive(timers.byte_ms);
      if (next == kCan) {
        result.end = TransferEnd::kCancelled;
        return result;
      }
      if (next == TransferLine::kGone) return fail(TransferEnd::kGone);
      continue;
    }
    if (c == kEot) {
      if (eot_seen) {
        line.Send(std::string(1, char(kAck)));
        result.end = TransferEnd::kDone;
        return result;
      }
      // Once more, to be sure it was no noise.
      eot_seen = true;
      line.Send(std::string(1, char(kNak)));
      deadline = line.Now() + timers.answer_ms / 1000.0;
      continue;
    }
    if (c != kSoh && c != kStx) continue;

    size_t size = c == kStx ? kLong : kShort;
    size_t total = 2 + size + (crc ? 2 : 1);
    data.clear();
    bool whole = true;
    for (size_t i = 0; i < total; ++i) {
      int b = line.Receive(timers.byte_ms);
      if (b == TransferLine::kGone) return fail(TransferEnd::kGone);
      if (b == TransferLine::kTimedOut) {
        whole = false;
        break;
      }
      data.push_back(char(b));
    }
    unsigned number = whole ? (unsigned char)data[0] : 0;
    bool sound = whole && (unsigned char)data[0] + (unsigned char)data[1] == 255;
    if (sound) {
      std::string_view body(data.data() + 2, size);
      if (crc) {
        uint16_t check = XmodemCrc(body);
        sound = (unsigned char)data[2 + size] == (check >> 8) &&
                (unsigned char)data[3 + size] == (check & 0xFF);
      } else {
        sound = (unsigned char)data[2 + size] == Checksum(body);
      }
    }
    if (!sound) {
      if (whole && !Purge(line, timers)) return fail(TransferEnd::kGone);
      if (++errors >= kTries) return fail(TransferEnd::kFailed);
      line.Send(std::string(1, char(kNak)));
      deadline = line.Now() + timers.answer_ms / 1000.0;
      continue;
    }
    started = true;
    eot_seen = false;
    if (number == (expected & 0xFF)) {
      if (!sink.Write(std::string_view(data.data() + 2, size)))
        return fail(TransferEnd::kFileError);
      result.bytes += size;
      ++expected;
    } else if (number != ((expected - 1) & 0xFF)) {
      return fail(TransferEnd::kFailed);  // out of step: no way back
    }
    // A repeat of the last block means the ACK was lost: it is ACKed again.
    errors = 0;
    line.Send(std::string(1, char(kAck)));
    deadline = line.Now() + timers.answer_ms / 1000.0;
  }
}

// --- files ---

namespace {

class FdSource final : public TransferSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  bool Read(char* buffer, size_t size, size_t& got) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      got = size_t(n);
      return true;
    }
  }

 private:
  int fd_;
};

class FdSink final : public TransferSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(size_t(n));
    }
    return true;
  }

 private:
  int fd_;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file in `directory` that no name shows; where the file system cannot
// make one, a hidden name of its own. `temp_name` is then set, to be
// removed if the transfer fails.
int OpenUnnamed(const std::string& directory, std::string& temp_name) {
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) return fd;
#endif
  std::string pattern = directory + "/.upload-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::fchmod(fd, 0644);
  temp_name = pattern;
  return fd;
}

// Gives the finished file its name, replacing one already there.
bool NameFile(int fd, const std::string& temp_name, const std::string& path) {
  if (!temp_name.empty()) return ::rename(temp_name.c_str(), path.c_str()) == 0;
  // An unnamed file can only be linked to a name that is free: it is linked
  // beside the target first and then renamed over it.
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string beside = DirectoryOf(path) + "/.upload-" + std::to_string(::getpid()) + "-" +
                         std::to_string(attempt);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, beside.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::rename(beside.c_str(), path.c_str()) == 0) return true;
    ::unlink(beside.c_str());
    return false;
  }
  return false;
}

}  // namespace

TransferResult XmodemSendFile(TransferLine& line, const std::string& path,
                              const XmodemTimers& timers) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    XmodemCancel(line);
    TransferResult result;
    result.end = TransferEnd::kFileError;
    return result;
  }
  FdSource source(fd);
  TransferResult result = XmodemSend(line, source, timers);
  ::close(fd);
  return result;
}

TransferResult XmodemReceiveFile(TransferLine& line, const std::string& path,
                                 const XmodemTimers& timers) {
  std::string temp_name;
  int fd = OpenUnnamed(DirectoryOf(path), temp_name);
  if (fd < 0) {
    XmodemCancel(line);
    TransferResult result;
    result.end = TransferEnd::kFileError;
    return result;
  }
  FdSink sink(fd);
  TransferResult result = XmodemReceive(line, sink, timers);
  if (result.end == TransferEnd::kDone && (::fsync(fd) != 0 || !NameFile(fd, temp_name, path)))
    result.end = TransferEnd::kFileError;
  ::close(fd);
  if (result.end != TransferEnd::kDone && !temp_name.empty()) ::unlink(temp_name.c_str());
  return result;
}

}  // namespace vortan
