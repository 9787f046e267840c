// The shadow screen on libvterm.
#include "platform/ShadowScreen.h"

#include <vterm.h>

#include <algorithm>

#include "platform/Cp437.h"

namespace vortan {

ShadowScreen::ShadowScreen() {
  vt_ = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_reset(screen_, 1);
}

ShadowScreen::~ShadowScreen() {
  vterm_free(vt_);
}

void ShadowScreen::Feed(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size() + 8);
  for (char c : cp437) {
    unsigned char u = (unsigned char)c;
    // A PC console shows a bare LF as a move down without a return only
    // with the ANSI driver; the caller's terminals do the same, so bytes
    // pass unchanged.
    AppendUtf8(utf8, u);
  }
  // The emulator works through its input recursively; a few kilobytes at
  // a time keep its stack small whatever the host writes at once.
  constexpr size_t kChunk = 4096;
  for (size_t at = 0; at < utf8.size(); at += kChunk)
    vterm_input_write(vt_, utf8.data() + at, std::min(kChunk, utf8.size() - at));
}

int ShadowScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int ShadowScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

std::string ShadowScreen::RowText(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int col = 0; col < kColumns; ++col) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, col};
    if (!vterm_screen_get_cell(screen_, pos, &cell)) continue;
    AppendCodePoint(out, cell.chars[0] ? cell.chars[0] : ' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

ShadowScreen::Cell ShadowScreen::CellAt(int row, int column) const {
  VTermScreenCell cell;
  VTermPos pos{row - 1, column - 1};
  Cell out{-1, -1, false};
  if (!vterm_screen_get_cell(screen_, pos, &cell)) return out;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
    out.foreground = cell.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
    out.background = cell.bg.indexed.idx;
  out.bold = cell.attrs.bold;
  out.reverse = cell.attrs.reverse;
  return out;
}

}  // namespace vortan
