// The shadow screen on libvterm, fed lazily.
//
// Why a long plain stretch may shrink: with the scroll region the whole
// screen, text of printable bytes, CR and LF that contains 50 line feeds
// after a CR leaves a screen that depends on those bytes alone (and on the
// pen, which plain text does not change): the first 24 line feeds bring
// the cursor to the bottom row from wherever it was, and the next 25 each
// scroll in a fresh row, so no cell written before survives, and the CR
// fixes every column that follows. Everything before that CR in the stretch
// can therefore be replaced by a CR of its own.
#include "platform/ShadowScreen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/Cp437.h"

namespace vortan {

namespace {

// Line feeds a stretch must keep after its cut; see above.
constexpr size_t kKeptLineFeeds = 50;
// The backlog shrinks when it grows past this, and goes to the emulator
// when shrinking leaves it still this long.
constexpr size_t kBacklogLimit = 64 * 1024;
// Longer parameter texts are no sequence the host sends.
constexpr size_t kCsiLimit = 32;

bool Plain(unsigned char c) {
  return (c >= 0x20 && c != 0x7F) || c == '\r' || c == '\n';
}

// Where the plain text that starts at `at` ends. Eight bytes at a time
// while none is a control or DEL; a word with one, CR and LF included, is
// looked at byte by byte.
size_t PlainEnd(std::string_view bytes, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const size_t size = bytes.size();
  while (at < size) {
    if (at + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + at, 8);
      uint64_t del = word ^ (kOnes * 0x7F);
      // Set where a byte is below 0x20, or 0x7F.
      uint64_t found = ((word - kOnes * 0x20) & ~word & kHigh) | ((del - kOnes) & ~del & kHigh);
      if (found == 0) {
        at += 8;
        continue;
      }
    }
    for (size_t end = std::min(at + 8, size); at < end; ++at)
      if (!Plain((unsigned char)bytes[at])) return at;
  }
  return size;
}

}  // namespace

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
  if (!exact_) Look(cp437);
  backlog_.append(cp437);
  if (backlog_.size() < kBacklogLimit) return;
  Shrink();
  if (backlog_.size() >= kBacklogLimit / 2) CatchUp();
}

// Follows the control sequences just far enough to tell plain text in the
// ground state from everything else.
void ShadowScreen::Look(std::string_view cp437) {
  size_t base = backlog_.size();
  const size_t size = cp437.size();
  for (size_t i = 0; i < size && !exact_; ++i) {
    unsigned char c = (unsigned char)cp437[i];
    switch (scan_) {
      case Scan::kGround:
        if (Plain(c)) {
          if (run_start_ == kNoRun) run_start_ = base + i;
          // The rest of the plain stretch changes nothing here.
          i = PlainEnd(cp437, i + 1) - 1;
        } else {
          run_start_ = kNoRun;
          if (c == 0x1B) scan_ = Scan::kEscape;
        }
        break;
      case Scan::kEscape:
        if (c == '[') {
          csi_.clear();
          scan_ = Scan::kCsi;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_' || c == '#') {
          exact_ = true;  // strings and line sizes
        } else if (c >= 0x20 && c <= 0x2F) {
          scan_ = Scan::kEscapeIntermediate;
        } else if (c >= 0x30 && c <= 0x7E) {
          scan_ = Scan::kGround;
        } else {
          exact_ = true;
        }
        break;
      case Scan::kEscapeIntermediate:
        if (c >= 0x30 && c <= 0x7E) {
          scan_ = Scan::kGround;
        } else if (c < 0x20 || c > 0x2F) {
          exact_ = true;
        }
        break;
      case Scan::kCsi:
        if (c >= 0x20 && c <= 0x3F && csi_.size() < kCsiLimit) {
          csi_.push_back(char(c));
        } else if (c >= 0x40 && c <= 0x7E) {
          EndOfCsi(c);
          scan_ = Scan::kGround;
        } else {
          exact_ = true;  // a control or a long text inside a sequence
        }
        break;
    }
  }
}

// Sequences that change how later text reaches the rows mark the screen
// exact; cursor moves, erasing, colours and the like need nothing.
void ShadowScreen::EndOfCsi(unsigned char final_byte) {
  if (csi_.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos) {
    exact_ = true;
  } else if (!csi_.empty() && csi_[0] >= 0x3C) {
    // Private modes: only the cursor's visibility and the automatic wrap.
    bool harmless = csi_[0] == '?' && (final_byte == 'h' || final_byte == 'l') &&
                    (csi_ == "?25" || csi_ == "?7");
    if (!harmless) exact_ = true;
  } else if (final_byte == 'r' || final_byte == 'h' || final_byte == 'l' ||
             (final_byte == 's' && !csi_.empty())) {
    exact_ = true;  // scroll region, modes, margins
  }
}

void ShadowScreen::Shrink() {
  if (exact_ || run_start_ == kNoRun) return;
  size_t feeds = 0;
  size_t at = backlog_.size();
  while (at > run_start_ && feeds < kKeptLineFeeds) {
    --at;
    if (backlog_[at] == '\n') ++feeds;
  }
  if (feeds < kKeptLineFeeds || at == run_start_) return;
  size_t cr = backlog_.rfind('\r', at - 1);
  if (cr == std::string::npos || cr <= run_start_) return;
  backlog_.replace(run_start_, cr + 1 - run_start_, "\r");
}

void ShadowScreen::CatchUp() const {
  if (backlog_.empty()) return;
  std::string utf8;
  utf8.reserve(backlog_.size() + 8);
  // A PC console shows a bare LF as a move down without a return only with
  // the ANSI driver; the caller's terminals do the same, so bytes pass
  // unchanged.
  for (char c : backlog_) AppendUtf8(utf8, (unsigned char)c);
  // The emulator works through its input recursively; a few kilobytes at
  // a time keep its stack small whatever the host writes at once. A piece
  // ends before a character's continuation bytes: the emulator shows a
  // character split between two writes as two broken ones.
  constexpr size_t kChunk = 4096;
  for (size_t at = 0; at < utf8.size();) {
    size_t end = std::min(at + kChunk, utf8.size());
    while (end < utf8.size() && end > at + 1 && ((unsigned char)utf8[end] & 0xC0) == 0x80) --end;
    vterm_input_write(vt_, utf8.data() + at, end - at);
    at = end;
  }
  backlog_.clear();
  // Plain text that goes on continues a stretch from the emulator's state.
  if (run_start_ != kNoRun) run_start_ = 0;
}

int ShadowScreen::CursorRow() const {
  CatchUp();
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int ShadowScreen::CursorColumn() const {
  CatchUp();
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

std::string ShadowScreen::RowText(int row) const {
  std::string out;
  if (row < 1 || row > kRows) return out;
  CatchUp();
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
  CatchUp();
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
