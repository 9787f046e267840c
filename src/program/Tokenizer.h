// The line tokenizer: comments out, literals into marker variables,
// operators split into words, statements reversed, keywords replaced by the
// keyword mark and their index.
#pragma once

#include <string>

#include "program/TokenizerState.h"

namespace vortan {

struct Host;

void TokenizeLine(Host& host, std::string& line);
std::string ReorderStatements(const std::string& text);

}  // namespace vortan
