// Fuzz target: the comment board and the chat reading arbitrary files of
// theirs (a damaged or foreign COMMENT.IX, COMMENT.RAF or CHAT.RAF), on a
// host of fakes, driven by arbitrary keys that end with the keyboard
// (InputEnded) or an error.
//
// Input: byte 0 chooses the form (bit 0: TTY mode; bit 1: CHAT, else
// GETCOMM; bit 2: GETCOMM for the empty name, which every entry holds);
// byte 1 is the number of key bytes that follow; then, for GETCOMM, one
// byte with the number of index bytes, the index, and the comment file;
// for CHAT, the chat file. The chat's keys come after its first polls.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Handlers.h"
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

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(Directory() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using namespace vortan;
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  host.output.terminal_mode = (data[0] & 1) ? 1 : 0;
  host.session.entries[1] = "FUZZ";
  host.input.deliver_messages = nullptr;
  const bool chat = data[0] & 2;

  size_t pos = 2;
  std::string keys;
  for (size_t k = 0; k < data[1] && pos < size; ++k, ++pos) keys.push_back(char(data[pos]));
  std::string rest(reinterpret_cast<const char*>(data + pos), size - pos);
  if (chat) {
    WriteFile("CHAT.RAF", rest);
    console.TypeAt(clock.monotonic + 5, keys);
  } else {
    size_t index_size = rest.empty() ? 0 : std::min(size_t(uint8_t(rest[0])), rest.size() - 1);
    WriteFile("COMMENT.IX", rest.empty() ? std::string() : rest.substr(1, index_size));
    WriteFile("COMMENT.RAF", rest.size() > 1 ? rest.substr(1 + index_size) : std::string());
    console.Type(keys);
  }
  PushArgument(host, chat ? "FUZZ" : (data[0] & 4) ? "" : "B");
  try {
    chat ? StatementChat(host) : StatementGetcomm(host);
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  return 0;
}
