// Helpers for the database tests: a temporary directory as drive C:, whole
// files read and written, and a small table writer independent of the engine.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Paths.h"

namespace vortan::test {

// Owns a fresh directory for the object's lifetime and hands out a DriveMap built on it, so code
// under test and plain file streams reach the same files. The destructor deletes the directory
// with everything in it, so nothing may use its paths or the map afterwards. The unique_ptr member
// rules out copies, which keeps one owner per directory.
class TempDrive {
 public:
  TempDrive() {
    char pattern[] = "/tmp/vortan-db-XXXXXX";
    // mkdtemp overwrites the X characters in place, hence a writable array rather than a pointer
    // to a literal.
    dir_ = mkdtemp(pattern);
    drives_ = std::make_unique<DriveMap>(dir_, [](const std::string&) { return std::string(); });
  }
  ~TempDrive() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  const DriveMap& drives() const { return *drives_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

 private:
  std::string dir_;
  std::unique_ptr<DriveMap> drives_;
};

struct TestField {
  std::string name;
  char type;
  int length;
  int decimals;
};

// Stores the low byte first: value 161 with width 2 becomes A1 00. The bytes must already exist in
// s, and width may not exceed 4.
inline void PutLe(std::string& s, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
inline uint32_t GetLe(const std::string& s, size_t at, int width) {
  uint32_t v = 0;
  // Going through uint8_t keeps a byte such as 0xA1 from being sign-extended into the higher bytes
  // where char is signed.
  for (int i = 0; i < width; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

// A dBASE III file with the given fields and records (each record the
// field bytes, without the deletion flag), ending in 0x1A.
inline std::string MakeTable(const std::vector<TestField>& fields,
                             const std::vector<std::string>& records, int year = 95, int month = 6,
                             int day = 30) {
  // Starts at 1 for the deletion flag, which the field lengths leave out.
  int record_length = 1;
  for (auto& f : fields) record_length += f.length;
  // Four fields give 32 + 128 + 1 = 161, the last byte being the '\r' that ends the field list.
  int header_length = 32 + 32 * int(fields.size()) + 1;
  std::string s(size_t(header_length), '\0');
  s[0] = 3;
  s[1] = char(year);
  s[2] = char(month);
  s[3] = char(day);
  PutLe(s, 4, uint32_t(records.size()), 4);
  PutLe(s, 8, uint32_t(header_length), 2);
  PutLe(s, 10, uint32_t(record_length), 2);
  for (size_t k = 0; k < fields.size(); ++k) {
    size_t at = 32 + 32 * k;
    // Names are cut at 11 bytes; shorter ones keep the zero fill behind them.
    for (size_t i = 0; i < fields[k].name.size() && i < 11; ++i) s[at + i] = fields[k].name[i];
    s[at + 11] = fields[k].type;
    s[at + 16] = char(fields[k].length);
    s[at + 17] = char(fields[k].decimals);
  }
  s[size_t(header_length) - 1] = '\r';
  for (auto& r : records) {
    std::string rec = " " + r;
    // Short records are padded with spaces and long ones cut, so each record starts at a multiple
    // of record_length past the header.
    rec.resize(size_t(record_length), ' ');
    s += rec;
  }
  s += '\x1a';
  return s;
}

}  // namespace vortan::test
