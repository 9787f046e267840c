// Fuzz target: text lines read from an arbitrary file (a listing, a
// script, a caller's upload) a read-ahead buffer at a time must be the
// lines a byte-at-a-time reading gives: CR LF, LF or CR ends a line, a
// Ctrl-Z ends the text, and a line may run across any number of reads.
//
// Input: the file's bytes. A leading byte n below 8 stands for the rest
// repeated 256 n + 1 times (up to 32 KB), so that lines run across the
// read-ahead's edges.
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/Fakes.h"

namespace {

const vortan::test::TempDir& Directory() {
  static const vortan::test::TempDir dir;
  return dir;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::string text = bytes.substr(0, bytes.find('\x1a'));
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && uint8_t(bytes[0]) < 8) {
    std::string once = bytes.substr(1);
    bytes.clear();
    for (int i = 0; i <= data[0] * 256 && !once.empty() && bytes.size() < (1 << 15); ++i)
      bytes += once;
  }
  Directory().Write("T.TXT", bytes);
  auto file = vortan::File::Open(Directory().File("T.TXT"), vortan::FileMode::kInput);
  std::vector<std::string> lines;
  while (!file->AtEnd()) lines.push_back(file->ReadLine());
  if (lines != LinesOf(bytes)) abort();
  return 0;
}
