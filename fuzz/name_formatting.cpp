// Fuzz target for AUTOEDIT: an arbitrary FEMALES.DAT and arbitrary input
// texts, on a host of fakes.
//
// Input: fields separated by the byte 0xFF: FEMALES.DAT, then AUTONAME,
// AUTOCITYSTATE, AUTONAME3, AUTONAME2, AUTOADDRESS, AUTOPROPERTY, AUTOZIP.
// No FEMALES.DAT is written when the input starts with 0xFF 0xFF.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/NameFormatting.h"
#include "host/Host.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Error.h"
#include "support/Fakes.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortan;
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && fields.size() < 8) {
      fields.emplace_back();
    } else {
      fields.back().push_back(char(data[i]));
    }
  }
  fields.resize(8);
  std::string females = Directory() + "/FEMALES.DAT";
  std::error_code ec;
  std::filesystem::remove(females, ec);
  if (!(size >= 2 && data[0] == 0xFF && data[1] == 0xFF))
    std::ofstream(females, std::ios::binary)
        .write(fields[0].data(), std::streamsize(fields[0].size()));

  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  const char* const inputs[] = {"AUTONAME",    "AUTOCITYSTATE", "AUTONAME3", "AUTONAME2",
                                "AUTOADDRESS", "AUTOPROPERTY",  "AUTOZIP"};
  for (int i = 0; i < 7; ++i) AssignVariable(host, inputs[i], Value(fields[size_t(i) + 1]));
  try {
    ExecuteStatement(host, "AUTOEDIT");
  } catch (const RunError&) {
  }
  // The same texts straight through the formatting, with names of every kind.
  AddressInputs in{fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
  AddressOutputs a = FormatNameAndAddress(in, " " + fields[0] + " ");
  AddressOutputs b = FormatNameAndAddress(in, " " + fields[0] + " ");
  if (a.name != b.name || a.informal != b.informal || a.city_line != b.city_line) abort();
  return 0;
}
