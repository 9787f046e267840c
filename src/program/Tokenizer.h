// The line tokenizer: comments out, literals into marker variables,
// operators split into words, statements reversed, keywords replaced by the
// keyword mark and their index.
#pragma once

#include <string>
#include <vector>

#include "program/TokenizerState.h"

namespace vortan {

struct Host;

void TokenizeLine(Host& host, std::string& line);
// The same, recording the literals it set (for a line that is tokenized
// once and run many times, which must set them again on every run).
void TokenizeLine(Host& host, std::string& line, std::vector<TokenizedLiteral>* literals);
std::string ReorderStatements(const std::string& text);

}  // namespace vortan
