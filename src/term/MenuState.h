// The item table of the boxes and the light bar.
#pragma once

#include <array>
#include <string>

#include "text/TextMarks.h"

namespace vortan {

struct MenuState {
  static constexpr int kItems = 16;
  // Items 0 to 15; the boxes show items from 1 and empty what they drew.
  std::array<std::string, kItems> items;
  std::array<TextMarks, kItems> item_marks;  // the caller's bytes of each item
  // True while `GoPrompt` runs, so a Ctrl-G typed into its own input
  // cannot nest prompts without end.
  bool go_prompt_open = false;
};

}  // namespace vortan
