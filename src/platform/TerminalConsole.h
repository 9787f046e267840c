// The real local console on standard input and output: raw mode with the
// PC key mapping on a terminal, bytes as keys when input is piped, CP437
// translated to UTF-8 on a UTF-8 terminal, and the shadow screen.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/ScreenImage.h"
#include "platform/ShadowScreen.h"

namespace vortan {

class TerminalConsole final : public Console {
 public:
  // `in_fd` and `out_fd` are normally 0 and 1; -1 means no such side.
  TerminalConsole(int in_fd = 0, int out_fd = 1);
  ~TerminalConsole() override;
  // The operator's console of a host whose standard input and output are a
  // caller's connection: the controlling terminal when the process has
  // one, otherwise none (nothing shown, no key ever pressed).
  static std::unique_ptr<TerminalConsole> ControllingTerminal();

  void Write(std::string_view bytes) override;
  void Flush() override;
  bool WaitKey(int timeout_ms) override;
  bool WaitInput(int port_fd, int timeout_ms) override;
  std::string ReadKey() override;
  bool InputEnded() override;
  int CursorRow() override { return screen_.CursorRow(); }
  int CursorColumn() override { return screen_.CursorColumn(); }
  void Suspend() override;
  void Resume() override;
  void Bell() override;
  int TextAttribute() override { return feed_.Attribute(); }
  std::string ScreenImage() override { return ScreenImageOf(screen_); }
  void RestoreScreen(const std::string& image) override { Write(PaintScreenImage(image, feed_)); }

  const ShadowScreen& screen() const { return screen_; }

 private:
  void ReadAvailable(int timeout_ms);
  void ReadNow();
  void DecodeKeys();
  void EnterRaw();
  void LeaveRaw();

  int in_fd_;
  int out_fd_;
  int owned_fd_ = -1;  // closed with the console
  bool in_tty_ = false;
  bool out_utf8_ = false;
  bool raw_ = false;
  bool ended_ = false;
  std::string out_;               // written, not yet sent to the terminal
  std::string pending_;           // bytes read, not yet decoded
  std::deque<std::string> keys_;  // decoded keys
  ShadowScreen screen_;
  ScreenFeed feed_;
};

}  // namespace vortan
