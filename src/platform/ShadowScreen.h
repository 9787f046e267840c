// An 80x25 copy of what the local screen shows, kept by a terminal
// emulator fed with every byte written locally: it answers the cursor
// position and the text of a row, and can save and restore the screen.
// The emulator is fed lazily: bytes wait until someone asks, and a long
// stretch of plain text shrinks to the lines that can still be on the
// screen, so bulk output costs little more than a look at each byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace vortan {

class ShadowScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  ShadowScreen();
  ~ShadowScreen();
  ShadowScreen(const ShadowScreen&) = delete;
  ShadowScreen& operator=(const ShadowScreen&) = delete;

  // CP437 bytes as the host sends them.
  void Feed(std::string_view cp437);
  int CursorRow() const;     // 1-based
  int CursorColumn() const;  // 1-based
  // Row `row` (1-based) as UTF-8 text, trailing blanks removed.
  std::string RowText(int row) const;
  // The attribute at a cell: foreground and background colour index
  // (0..7, -1 for the default), bold and reverse video.
  struct Cell {
    int foreground;
    int background;
    bool bold;
    bool reverse = false;
  };
  Cell CellAt(int row, int column) const;

 private:
  // Where the look at the bytes stands in the control sequences: enough
  // to know which bytes are plain text drawn in the ground state.
  enum class Scan : unsigned char { kGround, kEscape, kEscapeIntermediate, kCsi };
  static constexpr size_t kNoRun = std::string::npos;

  void Look(std::string_view cp437);
  void EndOfCsi(unsigned char final_byte);
  void Shrink();
  void CatchUp() const;

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  // Bytes written and not yet given to the emulator.
  mutable std::string backlog_;
  // Where in `backlog_` the plain text that runs to its end begins, or
  // kNoRun when the backlog ends in anything else.
  mutable size_t run_start_ = kNoRun;
  Scan scan_ = Scan::kGround;
  std::string csi_;  // parameters and intermediates of the sequence being read
  // Set for good once a sequence was seen that could keep plain text from
  // reaching every row (a scroll region, margins, another screen, a string
  // the look cannot follow): from then on every byte goes to the emulator.
  bool exact_ = false;
};

}  // namespace vortan
