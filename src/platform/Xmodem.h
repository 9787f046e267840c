// File transfer with the caller in the classic block protocol: 128-byte
// (SOH) and 1024-byte (STX) blocks, an arithmetic checksum or CRC-16 as
// the receiver asks (NAK or C), ten tries per block, CAN CAN to give up,
// EOT to end. The line is anything that sends bytes and hands back one
// received byte within a timeout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortan {

class TransferLine {
 public:
  static constexpr int kTimedOut = -1;
  static constexpr int kGone = -2;  // the caller's line dropped

  virtual ~TransferLine() = default;
  // Goes out at once: the other side answers what it has seen.
  virtual void Send(std::string_view bytes) = 0;
  // The next byte (0..255), or kTimedOut after `timeout_ms`, or kGone.
  virtual int Receive(int timeout_ms) = 0;
  // Seconds on a monotonic clock: a flood of noise does not stop the timers.
  virtual double Now() = 0;
};

enum class TransferEnd {
  kDone,
  kCancelled,  // the other side sent CAN CAN
  kFailed,     // ten tries without an answer that counts, or lost step
  kGone,       // the line dropped
  kFileError,  // the file could not be read or written
};

struct TransferResult {
  TransferEnd end = TransferEnd::kFailed;
  uint64_t bytes = 0;  // data bytes sent, or received with the padding
};

// Where the sender's bytes come from and the receiver's go: false on an
// I/O error. `Read` returns how many it put in `buffer` (0 at the end).
class TransferSource {
 public:
  virtual ~TransferSource() = default;
  virtual bool Read(char* buffer, size_t size, size_t& got) = 0;
};
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
};

// The protocol's timers, in milliseconds; tests shorten nothing, the fake
// line's clock runs them instantly.
struct XmodemTimers {
  int answer_ms = 10000;       // for an ACK, a NAK, or the next block
  int start_ms = 3000;         // between the receiver's C (or NAK) calls
  int byte_ms = 1000;          // between bytes inside a block
  int sender_wait_ms = 60000;  // for the receiver to ask for the first block
};

TransferResult XmodemSend(TransferLine& line, TransferSource& source,
                          const XmodemTimers& timers = {});
TransferResult XmodemReceive(TransferLine& line, TransferSink& sink,
                             const XmodemTimers& timers = {});

// The block check for CRC mode, high byte first on the line.
uint16_t XmodemCrc(std::string_view bytes);
// Tells the other side the transfer is over before it began or midway.
void XmodemCancel(TransferLine& line);

// The same over files. A missing or unreadable file is reported with
// CAN CAN, so the caller's program stops asking. A received file is written
// where no name shows it and takes its name only once the transfer is
// done: a failed upload leaves nothing behind, and an existing file of
// that name is replaced only by a whole one.
TransferResult XmodemSendFile(TransferLine& line, const std::string& path,
                              const XmodemTimers& timers = {});
TransferResult XmodemReceiveFile(TransferLine& line, const std::string& path,
                                 const XmodemTimers& timers = {});

}  // namespace vortan
