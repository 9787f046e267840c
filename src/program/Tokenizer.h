// The line tokenizer: comments out, literals into marker variables,
// operators split into words, statements reversed, keywords replaced by the
// keyword mark and their index.
#pragma once

#include <string>

namespace vortan {

struct Host;

struct TokenizerState {
  int literal_low = 176;    // `LiteralLow`
  int literal_high = 176;   // `LiteralHigh`
  bool continuous = false;  // set by the program compiler for one run
  int library_high = 176;   // where `LiteralHigh` restarts (219 for libraries)
};

void TokenizeLine(Host& host, std::string& line);
std::string ReorderStatements(const std::string& text);

}  // namespace vortan
