// Fuzz target: at-function expansion of arbitrary texts with arbitrary
// argument texts, on a host of fakes. The keyboard holds the keys the input
// names and then reports its end, so @INPUT and @CWAIT never wait: when the
// keys run out the wait throws InputEnded, which is caught here.
//
// Input: byte 0 chooses the form (bit 0: structured, bit 1: TTY mode);
// byte 1 is the number of key bytes that follow; the rest is the text. In
// the structured form each byte below 0xC0 opens "@NAME(" with a name from
// the table (or an unknown one), 0xC0-0xDF closes a parenthesis, and
// 0xE0-0xFF copies the next (byte & 0x1F) bytes as they are.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"
#include "text/AtFunctions.h"

namespace {

const char* const kNames[] = {
    "OR",      "AND",   "NOT",    "LOOKUP", "CWAIT",  "USING",   "FIX",    "LOGOUT", "INPUT",
    "FOUND",   "PARM",  "PORT",   "CRC",    "EXIST",  "INKEY",   "LEN",    "MID",    "UPPER",
    "UCASE",   "LOWER", "LCASE",  "INSTR",  "SUBSTR", "LEFT",    "RIGHT",  "CHR",    "ASC",
    "ENVIRON", "DUP",   "RTRIM",  "LTRIM",  "CALC",   "GETFILE", "VAL",    "EOF",    "COUNT",
    "RECNUM",  "RECNO", "LOCATE", "SGR",    "CLS",    "TIMEOUT", "GLOBAL", "CUU",    "CUD",
    "CUF",     "CUB",   "SCP",    "RCP",    "EOL",    "TIME",    "DATE",   "GOD",    "RND",
    "RANDOM",  "BAUD",  "DOS",    "chr",    "XYZ",    "",        " CHR",
};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

const std::string& Directory() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vortan-fuzz-at-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    std::string d = p ? p : "/tmp";
    std::ofstream(d + "/PHONES.TXT") << "JONES 555-1234\r\nSMITH 555-9876\r\n";
    std::ofstream(d + "/EMPTY.TXT");
    return d;
  }();
  return dir;
}

// GETFILE leaves empty files behind; keep the directory small.
void Tidy() {
  static int calls = 0;
  if (++calls % 1000) return;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(Directory(), ec)) {
    std::string name = entry.path().filename().string();
    if (name != "PHONES.TXT" && name != "EMPTY.TXT") std::filesystem::remove_all(entry, ec);
  }
}

std::string Structured(const uint8_t* data, size_t size) {
  std::string text;
  int open = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b < 0xC0) {
      text += "@";
      text += kNames[b % kNameCount];
      text += "(";
      ++open;
    } else if (b < 0xE0) {
      text += ")";
      if (open > 0) --open;
    } else {
      size_t n = b & 0x1F;
      for (size_t k = 0; k < n && i + 1 < size; ++k) text.push_back(char(data[++i]));
    }
  }
  text.append(size_t(open), ')');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using namespace vortan;
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  console.ended_when_empty = true;
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string& name) {
    return name == "HOSTNODE" ? std::string("1") : std::string();
  };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  host.output.terminal_mode = (data[0] & 2) ? 1 : 0;
  host.session_state.port_open_string = "COM1:2400,N,8,1";
  host.session_state.current_speed = "2400";

  size_t keys = data[1];
  size_t pos = 2;
  for (size_t k = 0; k < keys && pos < size; ++k, ++pos)
    console.keys.push_back(std::string(1, char(data[pos])));
  std::string text = (data[0] & 1)
                         ? Structured(data + pos, size - pos)
                         : std::string(reinterpret_cast<const char*>(data + pos), size - pos);
  try {
    ExpandAtFunctions(host, text);
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  Tidy();
  return 0;
}
