// The local console: what the operator sees and types. Keys come as the
// host expects them: one byte, or for function and cursor keys two bytes,
// NUL and the PC scan code (F1 59 ... F10 68, Up 72, ...).
#pragma once

#include <string>
#include <string_view>

namespace vortan {

class Console {
 public:
  virtual ~Console() = default;
  // Bytes in code page 437, control sequences included; they may be
  // gathered until Flush, a wait or a full buffer.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() {}
  // Blocks for at most `timeout_ms` until a key is waiting; true if one is.
  virtual bool WaitKey(int timeout_ms) = 0;
  // The wait of a host with nothing to do: blocks until a key waits,
  // `port_fd` (unless -1) is readable or hung up, or `timeout_ms` passes
  // (-1: no limit), all in one poll; true if a key waits. Once input has
  // ended it still waits for the port and the time.
  virtual bool WaitInput(int port_fd, int timeout_ms) = 0;
  // One key, or the empty text when none waits.
  virtual std::string ReadKey() = 0;
  // True once piped input has ended and no key will ever come.
  virtual bool InputEnded() = 0;
  // Cursor position on the shadow screen, 1-based.
  virtual int CursorRow() = 0;
  virtual int CursorColumn() = 0;
  // Leaves raw mode around an external program (EXECUTE, DOOR).
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual void Bell() {}
  // The attribute of text written now (foreground + 16 * background), and
  // the whole screen as 80 x 25 character and attribute pairs
  // (platform/ScreenImage.h); a console without a screen has blanks.
  virtual int TextAttribute() { return 7; }
  virtual std::string ScreenImage() { return std::string(80 * 25 * 2, '\0'); }
  // Paints a screen image back, as a copy into text memory would.
  virtual void RestoreScreen(const std::string& /*image*/) {}
};

}  // namespace vortan
