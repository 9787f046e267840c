// Fuzz target for the line editor: an arbitrary file loaded by EDLIN and
// arbitrary commands typed at its prompt, on a host of fakes. Each line of
// keys is typed once the editor waits, as a person types; when the keys
// run out the wait throws InputEnded, which is caught here.
//
// Input: byte 0 is a flag (bit 0: a GO target runs on Ctrl-G), bytes 1
// and 2 the number of key bytes (high byte first), then the keys, then the
// file DOC.TXT.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

// Saves and renames leave files behind: every run starts from an empty drive.
void Tidy() {
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(Directory(), ec))
    std::filesystem::remove_all(entry, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  using namespace vortan;
  Tidy();
  size_t key_count = (size_t(data[1]) << 8) | data[2];
  size_t pos = 3;
  size_t keys_end = std::min(size, pos + key_count);
  std::string keys(reinterpret_cast<const char*>(data + pos), keys_end - pos);
  std::ofstream(Directory() + "/DOC.TXT", std::ios::binary)
      .write(reinterpret_cast<const char*>(data + keys_end), std::streamsize(size - keys_end));

  test::FakeClock clock;
  test::FakeConsole console(&clock);
  console.ended_when_empty = true;
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  if (data[0] & 1) host.input.go_prompt_hook = [](Host&) {};

  double when = clock.monotonic;
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find('\r', start);
    end = end == std::string::npos ? keys.size() : end + 1;
    console.TypeAt(when += 1, keys.substr(start, end - start));
    start = end;
  }
  try {
    ExecuteStatement(host, "EDLIN 'DOC.TXT'");
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  return 0;
}
