// Small text helpers several test files share: a file of the demo board
// as it is in the source tree, and how often a text holds another.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vortan::test {

inline std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(VORTAN_SOURCE_DIR) + "/demo/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Occurrences of `needle` in `haystack`, overlapping ones included.
inline size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace vortan::test
