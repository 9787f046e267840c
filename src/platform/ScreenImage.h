// The local screen as the PC's text memory held it: 80 x 25 pairs of a
// character and an attribute, read from the shadow screen and painted back
// with ANSI sequences; and the pen, the attribute of text written now.
#pragma once

#include <string>
#include <string_view>

namespace vortan {

class ShadowScreen;

// Feeds the shadow screen with what the local console writes and follows
// the colour sequences (ESC [ ... m), so the console can tell the current
// text attribute. The cursor save and restore of ANSI terminals (ESC [ s,
// ESC [ u) are kept here: the emulator reads ESC [ s as a margin setting.
class ScreenFeed {
 public:
  void Feed(ShadowScreen& screen, std::string_view bytes);
  // Foreground + 16 * background, in the colour numbers SetColours takes;
  // the terminal's default colours count as 7 on 0.
  int Attribute() const;
  // The sequence that sets this pen again from any state.
  std::string Sequence() const;

 private:
  void Apply(std::string_view parameters);
  void EndSequence(ShadowScreen& screen, std::string& out, char final_byte);
  enum class Scan : unsigned char { kGround, kEscape, kCsi };
  Scan scan_ = Scan::kGround;
  std::string held_;     // the escape sequence read so far, not yet given on
  int foreground_ = -1;  // -1: the terminal's default
  int background_ = -1;
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  int saved_row_ = 1;
  int saved_column_ = 1;
};

constexpr int kImageRows = 25;
constexpr int kImageColumns = 80;
constexpr size_t kImageBytes = size_t(kImageRows) * kImageColumns * 2;

// Character (code page 437) and attribute byte of every cell, row by row:
// foreground + 8 when bold, + 16 * background.
std::string ScreenImageOf(const ShadowScreen& screen);
// Bytes that paint `image` over the whole screen and leave the cursor
// where it was; the pen is left as `pen` has it. An image of another
// length paints nothing.
std::string PaintScreenImage(const std::string& image, const ScreenFeed& pen);

}  // namespace vortan
