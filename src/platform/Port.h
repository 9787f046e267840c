// The caller's line: a serial device, the virtual modem serving telnet
// callers, or standard input and output. Only the narrow interface the
// host needs: write, count and read waiting bytes, carrier, close.
#pragma once

#include <string>
#include <string_view>

namespace vortan {

class Port {
 public:
  virtual ~Port() = default;
  // Writes are gathered and go out in large sends: when the gathered bytes
  // fill the buffer, on Flush, before the port itself waits, and at Close.
  virtual void Write(std::string_view bytes) = 0;
  // Sends what Write gathered. The host flushes at the end of each statement
  // and before it waits for anything, so a caller never waits for a screen.
  virtual void Flush() {}
  // Blocks for at most `timeout_ms` until input waits; the count waiting.
  virtual int Pending(int timeout_ms = 0) = 0;
  // Up to `count` waiting bytes (fewer when fewer wait).
  virtual std::string Read(int count) = 0;
  // False once the layer knows the caller is gone.
  virtual bool Carrier() = 0;
  // The carrier as the layer last learned it (from a read, a failed send),
  // without looking at the line now: cheap enough to ask for every line of
  // a long listing. A line whose look costs nothing simply looks.
  virtual bool KnownCarrier() { return Carrier(); }
  // Stops using the line. A caller on line stays connected, as behind a
  // modem whose DTR is left up: Reopen resumes, destroying the port hangs up.
  virtual void Close() = 0;

  // The descriptor to poll together with the keyboard, or -1 when there is
  // none at the moment. It being readable means Pending has news to look at.
  virtual int PollFd() { return -1; }
  // Milliseconds until the port's own timers (rings, the escape guard, a
  // carrier check) want Pending called, or -1 while none runs: a waiting
  // host calls Pending when PollFd is readable or this much time has passed.
  virtual int NextTimerMs() { return -1; }
  // Changes the bit rate of an open line without dropping the call.
  virtual void SetRate(int /*rate*/) {}
  // Opens the line again after Close (or changes its settings while open)
  // from a new open text for the same COMn, keeping the call. False when
  // the text names another line: the host then opens a fresh port.
  virtual bool Reopen(const std::string& /*open_text*/) { return false; }
  // The connection a door program gets as its standard input and output
  // while the port is closed; -1 when the door opens the device itself (a
  // serial line) or simply inherits the host's own (stdio).
  virtual int ConnectionFd() { return -1; }
  // True while the caller's line carries UTF-8: what it reads are CP437
  // characters decoded from it, whose high bit is no parity bit.
  virtual bool Utf8() { return false; }
  // While a file transfer has the line, bytes pass both ways as they are
  // (platform/Telnet.h, LineCodec::SetTransparent).
  virtual void SetTransparent(bool /*on*/) {}
  // True while the caller's line carries telnet: a door program then gets
  // the caller's plain bytes through the host (platform/DoorRelay.h), not
  // the connection itself.
  virtual bool Telnet() { return false; }
};

}  // namespace vortan
