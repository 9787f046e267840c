// Fuzz target for the table and index statements: arbitrary bytes become
// the table on drive C:, then USE and a bounded walk of statements over it.
// Messages and run-time errors are fine; a crash or a hang is not.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/DatabaseState.h"
#include "db/DbfTable.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/FileStatements.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Error.h"
#include "term/Keys.h"

namespace {

class QuietConsole final : public vortan::Console {
 public:
  void Write(std::string_view) override {}
  bool WaitKey(int) override { return false; }
  bool WaitInput(int, int) override { return false; }
  std::string ReadKey() override { return {}; }
  bool InputEnded() override { return true; }
  int CursorRow() override { return 1; }
  int CursorColumn() override { return 1; }
};

class FixedClock final : public vortan::Clock {
 public:
  double SecondsOfDay() override { return 43200; }
  vortan::CalendarDate Today() override { return {2026, 12, 22}; }
  double Monotonic() override { return 1000; }
  void Sleep(int) override {}
};

const std::string& Directory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/vortan-fuzz-table-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// Statements that touch every part of the record layer. FIND without an
// index asks for an answer; the console has none, so that ends the input.
const char* const kWalk[] = {
    "USE 'T'",        "PRINT ISOPEN NUMFLDS COUNT RECNUM",
    "GET 1",          "SET X DELIMIT",
    "GET COUNT",      "TOP",
    "NEXT",           "SKIP 3",
    "PREV",           "LAST",
    "PUT RECNUM",     "PUT 0",
    "CREATEI 'I' ''", "FIND 'A'",
    "SKIP '-2'",      "NEXT",
    "BOTTOM",         "PUT 2",
    "INDEX",          "SKIP 2",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string& dir = Directory();
  std::filesystem::remove(dir + "/I.BTX");
  {
    std::ofstream out(dir + "/T.DBF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  QuietConsole console;
  FixedClock clock;
  vortan::Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = dir;
  platform.env = [](const std::string&) { return std::string(); };
  vortan::Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };
  // The first field's name is not known, so the index defaults to field I,
  // which most inputs lack; a second build names the first field outright.
  for (const char* statement : kWalk) {
    try {
      vortan::RunStatement(host, statement);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    }
  }
  try {
    if (host.db.table.TableOpen && host.db.table.FieldCount >= 1) {
      std::string name = vortan::FieldName(host.db.table.FieldTable[1]);
      if (name.find('\'') == std::string::npos) {
        vortan::RunStatement(host, "CREATEI 'I' '" + name + "'");
        vortan::RunStatement(host, "TOP");
        vortan::RunStatement(host, "SKIP 5");
        vortan::RunStatement(host, "FIND 'B'");
        vortan::RunStatement(host, "PUT 0");
        vortan::RunStatement(host, "PREV");
      }
    }
  } catch (const vortan::RunError&) {
  } catch (const vortan::InputEnded&) {
  }
  return 0;
}
