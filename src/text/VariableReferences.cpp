// Expansion of <NAME> references.
#include "text/VariableReferences.h"

#include "host/Host.h"
#include "interp/Variables.h"
#include "text/Replace.h"

namespace vortan {

namespace {

// Beyond this size a growing self-reference stops expanding too.
constexpr size_t kMaxExpandedSize = 1 << 20;

}  // namespace

void ExpandVariableReferences(Host& host, std::string& text) {
  for (int pass = 0; pass < kMaxReferencePasses; ++pass) {
    size_t a = text.find('<');
    if (a == std::string::npos) return;
    size_t b = text.find('>', a);
    if (b == std::string::npos) return;
    if (b == a + 1) return;  // "<>" ends the expansion
    std::string name = text.substr(a + 1, b - a - 1);
    std::string value = LookupVariable(host, name);
    if (value.empty()) value = CommonLookup(host, name);
    ReplaceAll(text, "<" + name + ">", value);
    if (text.size() > kMaxExpandedSize) return;
  }
}

}  // namespace vortan
