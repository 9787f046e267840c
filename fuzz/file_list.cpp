// Fuzz target for the file selection list: an arbitrary list file paged by
// PCBTYPE with an arbitrary search text and arbitrary answers, on a host
// of fakes. Each line of answers is typed once the list waits, as a person
// types; when they run out the wait throws InputEnded, caught here.
//
// Input: byte 0 is a flag (bit 0: a GO target runs on Ctrl-G, bit 1: one
// key is waiting before the listing starts), byte 1 the length of the
// search text, byte 2 the number of answer bytes, then the search text,
// the answers and the list file.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

std::string Take(const uint8_t* data, size_t size, size_t& pos, size_t count) {
  size_t end = std::min(size, pos + count);
  std::string s(reinterpret_cast<const char*>(data + pos), end - pos);
  pos = end;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  using namespace vortan;
  size_t pos = 3;
  std::string search = Take(data, size, pos, data[1]);
  std::string answers = Take(data, size, pos, data[2]);
  std::ofstream(Directory() + "/FILES.LST", std::ios::binary)
      .write(reinterpret_cast<const char*>(data + pos), std::streamsize(size - pos));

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
  if ((data[0] & 2) && !answers.empty()) console.Type(answers.substr(0, 1));

  double when = clock.monotonic;
  size_t start = 0;
  while (start < answers.size()) {
    size_t end = answers.find('\r', start);
    end = end == std::string::npos ? answers.size() : end + 1;
    console.TypeAt(when += 1, answers.substr(start, end - start));
    start = end;
  }
  try {
    AssignVariable(host, "S", search);
    ExecuteStatement(host, "SET R PCBTYPE 'FILES.LST' S");
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  return 0;
}
