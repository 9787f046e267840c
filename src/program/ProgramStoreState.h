// The program store's lines 0 to 1000 and its counters.
#pragma once

#include <array>
#include <string>

namespace vortan {

struct ProgramStore {
  static constexpr int kLastLine = 1000;
  std::array<std::string, kLastLine + 1> lines;
  int highest_line = 0;   // `HighestLine`
  bool running = false;   // `ProgramRunning`
  int counter = 0;        // `ProgramCounter`
  std::string extension;  // set by EXT; empty when none was set
};

}  // namespace vortan
