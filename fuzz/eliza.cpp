// Fuzz target for ELIZA: arbitrary lines typed into the conversation, on a
// host of fakes. Each line is typed once the conversation waits; when the
// keys run out the wait throws InputEnded, which is caught here.
//
// Input: byte 0 is a flag (bit 0: the lines come from a caller's line
// rather than the keyboard, bit 1: a GO target runs on Ctrl-G), then the
// keys.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using namespace vortan;
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);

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
  if (data[0] & 2) host.input.go_prompt_hook = [](Host&) {};
  test::FakePort* line = nullptr;
  if (data[0] & 1) {
    auto port = std::make_unique<test::FakePort>(&clock);
    line = port.get();
    OpenPort(host, std::move(port));
    SetOnlineState(host, OnlineState::kCaller);
    // The caller who stops typing is logged out by the inactivity check.
    host.input.session_check = [](Host&) { RaiseError(1, 0); };
  }

  double when = clock.monotonic;
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find('\r', start);
    end = end == std::string::npos ? keys.size() : end + 1;
    if (line) {
      line->ReceiveAt(when += 1, keys.substr(start, end - start));
    } else {
      console.TypeAt(when += 1, keys.substr(start, end - start));
    }
    start = end;
  }
  if (line) line->ReceiveAt(when + 1, "BYE\r");
  try {
    ExecuteStatement(host, "ELIZA");
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  return 0;
}
