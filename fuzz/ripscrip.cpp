// Fuzz target for the RIPscrip statements: one of them with arbitrary
// argument texts, and RIPVER with an arbitrary answer from the terminal.
//
// Input: byte 0 picks the statement (RIPVER for the last), then argument
// texts separated by the byte 0xFF; for RIPVER the rest is the answer.
#include "text/Ripscrip.h"

#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"

namespace {

const char* const kStatements[] = {
    "TEXTWIN",  "VIEWPORT", "RESETWIN", "GOTOXY",   "RIPCOLOR", "SETPAL",   "ONEPAL",
    "RIPTEXT",  "TEXTXY",   "FONTSTYL", "RIPLINE",  "CIRCLE",   "OVAL",     "BEZIER",
    "LINESTYL", "FILLPATT", "MOUSE",    "REGIONTX", "LOADICO",  "BTTNSTYL", "BUTTON",
    "DEFINE",   "COPYREGN", "READSCEN", "FILQUERY", "RIPQUERY", "ENTBLKMD", "RIPVER",
};
constexpr size_t kCount = sizeof kStatements / sizeof kStatements[0];

const std::string& Directory() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vortan-fuzz-rip-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    return std::string(p ? p : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using namespace vortan;
  const std::string statement = kStatements[data[0] % kCount];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  auto port = std::make_unique<test::FakePort>(&clock);
  test::FakePort* line = port.get();
  OpenPort(host, std::move(port));
  SetOnlineState(host, OnlineState::kCaller);

  std::string text = statement;
  if (statement == "RIPVER") {
    line->ReceiveAt(clock.monotonic + 0.05, rest);
    text = "SET V RIPVER";
  } else {
    // The arguments as variables A1, A2, ..., so any byte can be one.
    std::vector<std::string> args(1);
    for (char c : rest) {
      if (c == '\xff') {
        args.emplace_back();
      } else {
        args.back().push_back(c);
      }
    }
    for (size_t i = 0; i < args.size() && i < 24; ++i) {
      std::string name = "A" + std::to_string(i + 1);
      AssignVariable(host, name, Value(args[i]));
      text += " " + name;
    }
  }
  try {
    ExecuteStatement(host, text);
  } catch (const RunError&) {
  }
  // Every line the encoder finishes is "!|", its head and fields, then CR.
  if (statement != "RIPVER" && !line->sent.empty() && line->sent.compare(0, 2, "!|") != 0) abort();
  return 0;
}
