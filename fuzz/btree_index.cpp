// Fuzz target for the index engine: the input's first bytes choose a mix of
// operations, the rest is the index file they run against.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "db/BtreeIndex.h"
#include "platform/Error.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/vortan-fuzz-btx-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

constexpr size_t kScript = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vortan;
  static DriveMap drives(Dir(), [](const std::string&) { return std::string(); });
  if (size < kScript) return 0;
  {
    std::ofstream out(Dir() + "/T.BTX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes + kScript), std::streamsize(size - kScript));
  }
  static const char kOps[] = "FLSNPAUDNPQA";
  IndexState index;
  index.IndexWriteThrough = (bytes[0] & 1) != 0;
  try {
    for (size_t i = 1; i < kScript; ++i) {
      uint8_t b = bytes[i];
      std::string op(1, kOps[b % (sizeof kOps - 1)]);
      // Few distinct keys, so that searches find and deletes hit.
      std::string key = std::string(1, char('A' + (b >> 4) % 6));
      std::string data(4, char('0' + (b >> 6)));
      IndexOp(index, drives, "T.BTX", op, key, data);
    }
    CloseIndex(index);
  } catch (const RunError&) {
  }
  return 0;
}
