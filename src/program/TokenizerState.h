// The tokenizer's literal numbering.
#pragma once

#include <string>

namespace vortan {

struct TokenizerState {
  int literal_low = 176;    // `LiteralLow`
  int literal_high = 176;   // `LiteralHigh`
  bool continuous = false;  // set by the program compiler for one run
  int library_high = 176;   // where `LiteralHigh` restarts (219 for libraries)
};

// One literal a tokenizing set: the marker variable and its text, in the
// order the tokenizer set them.
struct TokenizedLiteral {
  std::string marker;
  std::string text;
};

}  // namespace vortan
