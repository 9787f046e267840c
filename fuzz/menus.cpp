// Fuzz target: WINDOW, MENU and XMENU over arbitrary item texts, titles and
// box corners, driven by arbitrary key streams, with a GO name to reach.
// Keys come from the keyboard, which then reports its end (InputEnded), or
// from a caller's line whose carrier is gone once they are read (error 1).
//
// Input: byte 0 chooses the form (bit 0: TTY mode; bits 1-2: WINDOW, MENU,
// XMENU, XMENU; bit 3: keys from a caller's line); bytes 1 to 4 are the
// box's top, left, bottom and right as signed bytes; byte 5 is the number
// of key bytes that follow; the rest, split at NUL bytes, is the title and
// then items 1 to 15.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

// At-functions in item texts may leave files behind; keep the directory small.
void Tidy() {
  static int calls = 0;
  if (++calls % 1000) return;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(Directory(), ec))
    std::filesystem::remove_all(entry, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  using namespace vortan;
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
  host.output.terminal_mode = (data[0] & 1) ? 1 : 0;
  host.session.entries[1] = "FUZZ";
  host.input.session_check = nullptr;
  host.input.deliver_messages = nullptr;

  size_t keys = data[5];
  size_t pos = 6;
  std::string key_bytes;
  for (size_t k = 0; k < keys && pos < size; ++k, ++pos) key_bytes.push_back(char(data[pos]));
  test::FakePort* port = nullptr;
  if (data[0] & 8) {
    auto owned = std::make_unique<test::FakePort>(&clock);
    port = owned.get();
    OpenPort(host, std::move(owned));
    SetOnlineState(host, OnlineState::kCaller);
    port->received = key_bytes;
    port->carrier = false;  // gone once the keys are read
    console.ended_when_empty = false;
  } else {
    for (char c : key_bytes) console.keys.push_back(std::string(1, c));
  }

  std::string rest(reinterpret_cast<const char*>(data + pos), size - pos);
  std::string title;
  size_t at = 0;
  for (int segment = 0; at <= rest.size() && segment < 16; ++segment) {
    size_t nul = rest.find('\0', at);
    if (nul == std::string::npos) nul = rest.size();
    std::string text = rest.substr(at, nul - at);
    if (segment == 0) {
      title = std::move(text);
    } else {
      host.menus.items[size_t(segment)] = std::move(text);
    }
    at = nul + 1;
  }
  AssignVariable(host, "$$A$$", "SET HIT 'yes'");

  // The arguments as the interpreter leaves them: the title pushed first,
  // the top row last, so no text of the input is ever tokenized.
  static constexpr Handler kStatements[] = {StatementWindow, StatementMenu, StatementXmenu,
                                            StatementXmenu};
  PushArgument(host, title);
  for (int i = 4; i >= 1; --i) PushArgument(host, InsertedNumberText(int8_t(data[i]), 7));
  try {
    kStatements[(data[0] >> 1) & 3](host);
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  Tidy();
  return 0;
}
