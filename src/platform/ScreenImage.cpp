// Reading the shadow screen back as text memory and painting it again.
#include "platform/ScreenImage.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "platform/Cp437.h"
#include "platform/ShadowScreen.h"

namespace vortan {

namespace {

// Code point to code page 437 byte, for reading the emulator's cells back.
const std::unordered_map<uint32_t, unsigned char>& ReverseCp437() {
  static const std::unordered_map<uint32_t, unsigned char> map = [] {
    std::unordered_map<uint32_t, unsigned char> m;
    // Counts down so that, should two bytes give the same code point, the lower one is stored last
    // and wins. Bytes below 32 get no entry.
    for (int b = 255; b >= 32; --b) {
      std::string utf8;
      AppendUtf8(utf8, static_cast<unsigned char>(b));
      uint32_t cp = 0;
      unsigned char lead = static_cast<unsigned char>(utf8[0]);
      if (utf8.size() == 1) {
        cp = lead;
      } else if (utf8.size() == 2) {
        // The lead byte gives the high bits and each continuation byte six more: C3 A9 becomes 3
        // << 6 | 0x29 = 233, which is U+00E9.
        cp = (lead & 0x1fu) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3fu);
      } else {
        cp = (lead & 0x0fu) << 12 | (static_cast<unsigned char>(utf8[1]) & 0x3fu) << 6 |
             (static_cast<unsigned char>(utf8[2]) & 0x3fu);
      }
      m[cp] = static_cast<unsigned char>(b);
    }
    return m;
  }();
  return map;
}

// The code points of a UTF-8 row, one per cell.
std::string RowBytes(const std::string& utf8) {
  const auto& reverse = ReverseCp437();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t n = 1;
    // The lead byte alone decides how far to step, so each character yields one output byte
    // whatever its length in UTF-8.
    if (c >= 0xf0) {
      n = 4;
      cp = '?';
    } else if (c >= 0xe0) {
      n = 3;
      if (i + 2 < utf8.size())
        cp = (c & 0x0fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu) << 6 |
             (static_cast<unsigned char>(utf8[i + 2]) & 0x3fu);
    } else if (c >= 0xc0) {
      n = 2;
      if (i + 1 < utf8.size())
        cp = (c & 0x1fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
    }
    i += n;
    auto it = reverse.find(cp);
    out += it == reverse.end() ? ' ' : char(it->second);
  }
  // The row text comes without its trailing blanks; padding to the full width lets ScreenImageOf
  // index every column.
  out.resize(kImageColumns, ' ');
  return out;
}

// Splits a text-mode attribute byte into its fields: 0x1E is foreground 6, bold, background 1,
// giving ESC [0;1;36;41m. The leading 0 clears whatever the previous cell had set.
std::string ColourSequence(int attribute) {
  int foreground = attribute & 7;
  bool bold = (attribute & 8) != 0;
  int background = (attribute >> 4) & 7;
  bool blink = (attribute & 128) != 0;
  std::string s = "\x1b[0";
  if (bold) s += ";1";
  if (blink) s += ";5";
  s += ";3" + std::to_string(foreground) + ";4" + std::to_string(background) + "m";
  return s;
}

}  // namespace

// Plain text gathers in `out` while a sequence is held back in `held_` until its end is known.
// Both `scan_` and `held_` outlive the call, so a sequence split between two writes is still
// recognised.
void ScreenFeed::Feed(ShadowScreen& screen, std::string_view bytes) {
  // Most writes hold no sequence: they go on as they are.
  if (scan_ == Scan::kGround && std::memchr(bytes.data(), 27, bytes.size()) == nullptr) {
    if (!bytes.empty()) screen.Feed(bytes);
    return;
  }
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    if (scan_ == Scan::kGround) {
      const void* esc = std::memchr(bytes.data() + i, 27, bytes.size() - i);
      size_t end = esc ? size_t(static_cast<const char*>(esc) - bytes.data()) : bytes.size();
      out.append(bytes.data() + i, end - i);
      i = end;
      if (!esc) break;
      held_ = "\x1b";
      scan_ = Scan::kEscape;
      ++i;
      continue;
    }
    char c = bytes[i++];
    held_ += c;
    if (scan_ == Scan::kEscape) {
      if (c == '[') {
        scan_ = Scan::kCsi;
      } else if (c != 27) {
        // A sequence other than ESC [ goes on after its second byte; whatever follows is scanned
        // as ground text.
        out += held_;
        held_.clear();
        scan_ = Scan::kGround;
      } else {
        // A second ESC starts over: the first is passed on and the new one is held.
        out.append(held_, 0, held_.size() - 1);
        held_ = "\x1b";
      }
      continue;
    }
    // Digits and semicolons lie below 0x40, so the first byte in this range ends the sequence.
    if (c >= 0x40 && c <= 0x7e) {
      EndSequence(screen, out, c);
    } else if (held_.size() > 64) {
      // Not a sequence any terminal sends: the emulator may make of it what it will.
      out += held_;
      held_.clear();
      scan_ = Scan::kGround;
    }
  }
  if (!out.empty()) screen.Feed(out);
}

void ScreenFeed::EndSequence(ShadowScreen& screen, std::string& out, char final_byte) {
  std::string_view parameters(held_);
  // Drops ESC, the bracket and the final byte: ESC [1;31m leaves "1;31". This is a view into
  // `held_`, which must stay unchanged until the parameters have been used.
  parameters = parameters.substr(2, parameters.size() - 3);
  if (final_byte == 's' && parameters.empty()) {
    // Text written before the save must reach the screen first, or the position read next would be
    // stale.
    screen.Feed(out);
    out.clear();
    saved_row_ = screen.CursorRow();
    saved_column_ = screen.CursorColumn();
  } else if (final_byte == 'u' && parameters.empty()) {
    // The restore becomes an absolute move to the saved 1-based position; with no save before it,
    // that is the top left corner.
    out += "\x1b[" + std::to_string(saved_row_) + ";" + std::to_string(saved_column_) + "H";
  } else {
    if (final_byte == 'm') Apply(parameters);
    out += held_;
  }
  held_.clear();
  scan_ = Scan::kGround;
}

void ScreenFeed::Apply(std::string_view parameters) {
  size_t start = 0;
  for (;;) {
    size_t end = parameters.find(';', start);
    // An empty parameter leaves n at 0 and so resets the pen, which is how a bare ESC [m works.
    std::string_view p =
        parameters.substr(start, end == std::string_view::npos ? end : end - start);
    int n = 0;
    bool number = true;
    for (char c : p) {
      if (c < '0' || c > '9') {
        number = false;
        break;
      }
      n = n * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing; no value that large matches a case
      // below.
      if (n > 1000) n = 1000;
    }
    if (number) {
      if (n == 0) {
        foreground_ = background_ = -1;
        bold_ = blink_ = reverse_ = false;
      } else if (n == 1) {
        bold_ = true;
      } else if (n == 5) {
        blink_ = true;
      } else if (n == 7) {
        reverse_ = true;
      } else if (n == 22) {
        bold_ = false;
      } else if (n == 25) {
        blink_ = false;
      } else if (n == 27) {
        reverse_ = false;
      } else if (n >= 30 && n <= 37) {
        foreground_ = n - 30;
      } else if (n == 39) {
        foreground_ = -1;
      } else if (n >= 40 && n <= 47) {
        background_ = n - 40;
      } else if (n == 49) {
        background_ = -1;
      }
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

int ScreenFeed::Attribute() const {
  // Bold, blink and reverse are left out of the result: 33 and 44 give 3 + 16 * 4 = 67, bold or
  // not.
  int foreground = foreground_ < 0 ? 7 : foreground_;
  int background = background_ < 0 ? 0 : background_;
  return foreground + 16 * background;
}

std::string ScreenFeed::Sequence() const {
  // Starting from a reset lets default colours be expressed by leaving them out.
  std::string s = "\x1b[0";
  if (bold_) s += ";1";
  if (blink_) s += ";5";
  if (reverse_) s += ";7";
  if (foreground_ >= 0) s += ";3" + std::to_string(foreground_);
  if (background_ >= 0) s += ";4" + std::to_string(background_);
  return s + "m";
}

std::string ScreenImageOf(const ShadowScreen& screen) {
  std::string image;
  image.reserve(kImageBytes);
  for (int row = 1; row <= kImageRows; ++row) {
    std::string text = RowBytes(screen.RowText(row));
    for (int column = 1; column <= kImageColumns; ++column) {
      ShadowScreen::Cell cell = screen.CellAt(row, column);
      int foreground = cell.foreground < 0 ? 7 : cell.foreground & 7;
      int background = cell.background < 0 ? 0 : cell.background & 7;
      // Swapped after the defaults are resolved, so reversed default colours come out as 0 on 7,
      // attribute 112. Bold is added afterwards and stays with the foreground.
      if (cell.reverse) std::swap(foreground, background);
      int attribute = foreground + (cell.bold ? 8 : 0) + 16 * background;
      image += text[size_t(column - 1)];
      image += char(attribute);
    }
  }
  return image;
}

std::string PaintScreenImage(const std::string& image, const ScreenFeed& pen) {
  if (image.size() != kImageBytes) return {};
  std::string out = "\x1b[s";
  // No attribute byte equals -1, so the first cell always sends its colours; later cells send them
  // only on a change.
  int current = -1;
  for (int row = 0; row < kImageRows; ++row) {
    // Each row is addressed outright, so the painting does not depend on the cursor wrapping after
    // column 80.
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    for (int column = 0; column < kImageColumns; ++column) {
      size_t at = (size_t(row) * kImageColumns + size_t(column)) * 2;
      int attribute = static_cast<unsigned char>(image[at + 1]);
      if (attribute != current) {
        out += ColourSequence(attribute);
        current = attribute;
      }
      unsigned char c = static_cast<unsigned char>(image[at]);
      // A control byte in the image would move the cursor or begin a sequence, so it is painted as
      // a blank.
      out += c < 32 || c == 127 ? ' ' : char(c);
    }
  }
  out += pen.Sequence();
  out += "\x1b[u";
  return out;
}

}  // namespace vortan
