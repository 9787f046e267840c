// Expansion of <NAME> references.
#include "text/VariableReferences.h"

#include "host/Host.h"
#include "interp/Variables.h"

namespace vortan {

namespace {

// Beyond this size a growing self-reference stops expanding too.
constexpr size_t kMaxExpandedSize = 1 << 20;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  if (pos == 0) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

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
