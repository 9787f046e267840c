// Checks arbitrary bytes as a script source: lines split as the line reader
// splits them, every table name known with one field. Findings are
// expected; crashes, and findings outside the source's lines, are not.
#include "program/Checker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  auto findings = vortan::CheckSource(
      lines, [](const std::string&) { return std::optional<std::vector<std::string>>({"NAME"}); });
  for (const vortan::CheckFinding& f : findings)
    if (f.line < 1 || size_t(f.line) > lines.size()) std::abort();
  return 0;
}
