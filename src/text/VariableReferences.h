// Variable references in text: <NAME> replaced by the variable's value, or
// by a COMMON-file value when the variable is empty.
#pragma once

#include <string>

namespace vortan {

struct Host;

// A value that holds its own reference would expand for ever; after this
// many passes the text goes out as it stands.
constexpr int kMaxReferencePasses = 256;

void ExpandVariableReferences(Host& host, std::string& text);
// The same over a byte mask that follows the text (text/TextMarks.h): a
// reference with a byte that is not free is no reference.
void ExpandVariableReferences(Host& host, std::string& text, std::string& mask);

}  // namespace vortan
