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
  virtual void Write(std::string_view bytes) = 0;
  // Blocks for at most `timeout_ms` until input waits; the count waiting.
  virtual int Pending(int timeout_ms = 0) = 0;
  // Up to `count` waiting bytes (fewer when fewer wait).
  virtual std::string Read(int count) = 0;
  // False once the layer knows the caller is gone.
  virtual bool Carrier() = 0;
  virtual void Close() = 0;
};

}  // namespace vortan
