// An 80x25 copy of what the local screen shows, kept by a terminal
// emulator fed with every byte written locally: it answers the cursor
// position and the text of a row, and can save and restore the screen.
#pragma once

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
  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
};

}  // namespace vortan
