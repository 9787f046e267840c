// Expansion of <NAME> references.
#include "text/VariableReferences.h"

#include "host/Host.h"
#include "interp/Variables.h"
#include "text/Replace.h"
#include "text/TextMarks.h"

namespace vortan {

namespace {

// Beyond this size a growing self-reference stops expanding too.
constexpr size_t kMaxExpandedSize = 1 << 20;

// The first "<" of a reference whose bytes are all free, from `from` on;
// sets `close` to its ">". Returns npos when the pass must stop: no "<" or
// no ">" after it.
size_t NextReference(const std::string& text, const std::string& mask, size_t from, size_t& close) {
  for (size_t a = text.find('<', from); a != std::string::npos; a = text.find('<', a + 1)) {
    if (MaskAt(mask, a) != kFreeByte) continue;
    close = text.find('>', a);
    if (close == std::string::npos) return std::string::npos;
    if (!AnyMarked(mask, a, close + 1)) return a;
  }
  return std::string::npos;
}

// Every free occurrence of `from` replaced by `to`, whose bytes get
// `to_mask`, the mask following.
void ReplaceFree(std::string& text, std::string& mask, const std::string& from,
                 const std::string& to, const std::string& to_mask) {
  std::string out, out_mask;
  size_t done = 0;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + 1)) {
    if (pos < done || AnyMarked(mask, pos, pos + from.size())) continue;
    out.append(text, done, pos - done);
    if (done < mask.size()) {
      out_mask.resize(out.size() - (pos - done), kFreeByte);
      out_mask.append(mask, done, std::min(pos, mask.size()) - done);
    }
    if (!to_mask.empty()) {
      out_mask.resize(out.size(), kFreeByte);
      out_mask += to_mask;
    }
    out += to;
    done = pos + from.size();
  }
  if (done == 0) return;
  if (done < mask.size()) {
    out_mask.resize(out.size(), kFreeByte);
    out_mask.append(mask, done, std::string::npos);
  }
  out.append(text, done, std::string::npos);
  text = std::move(out);
  mask = std::move(out_mask);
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

void ExpandVariableReferences(Host& host, std::string& text, std::string& mask) {
  for (int pass = 0; pass < kMaxReferencePasses; ++pass) {
    size_t b = 0;
    size_t a = NextReference(text, mask, 0, b);
    if (a == std::string::npos) return;
    if (b == a + 1) return;  // "<>" ends the expansion
    std::string name = text.substr(a + 1, b - a - 1);
    TextMarks marks;
    std::string value = LookupVariable(host, name, &marks);
    if (value.empty()) value = CommonLookup(host, name);
    // A caller's value is inserted as it is and read by no later pass.
    ReplaceFree(text, mask, "<" + name + ">", value, marks.Mask(value.size()));
    if (text.size() > kMaxExpandedSize) return;
  }
}

}  // namespace vortan
