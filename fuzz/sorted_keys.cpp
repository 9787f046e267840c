// Fuzz target for the sorted key files: the input's first bytes choose a
// bounded mix of statements, the rest becomes an IX file on drive C:, which
// is opened and worked on, searched as a header-less key file, appended to,
// and used as the random file an index is built from with a record map
// taken from the input. Run-time errors are fine; a crash, a hang or a read
// outside the file is not.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "db/DatabaseState.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/Variables.h"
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
    char pattern[] = "/tmp/vortan-fuzz-ix-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

constexpr size_t kChoices = 12;  // statement choices at the front of the input

// A text for a search from one byte: a letter, a digit or a blank.
std::string Text(uint8_t b) {
  static const char kChars[] = "AB C1Z ";
  return std::string(1 + b % 3, kChars[b % 7]);
}

std::string Statement(uint8_t choice, uint8_t arg) {
  const std::string n = std::to_string(int(int8_t(arg)));
  switch (choice % 20) {
    case 0:
      return "IXTOP F";
    case 1:
      return "IXLAST F";
    case 2:
      return "PRINT IX IXNEXT F";
    case 3:
      return "PRINT IXWAS IXPREV F";
    case 4:
      return "IXSKIP F '" + n + "'";
    case 5:
      return "PRINT IXEOF F IXBOF F";
    case 6:
      return "IXFIND F '" + Text(arg) + "'";
    case 7:
      return "IXSCAN F '" + Text(arg) + "'";
    case 8:
      return "REST";
    case 9:
      return "OFIND 'K.IX' '" + Text(arg) + "' " + std::to_string(arg % 40);
    case 10:
      return "OSKIP '" + n + "'";
    case 11:
      return "IXSTITCH 'K.IX' '" + Text(arg) + "' " + n;
    case 12:
      return "IXSTITCH 'S.IX' '" + Text(arg) + "' " + n + " " + std::to_string(arg % 20);
    case 13:
      return "IXCREATE 'C.IX' R.KEY D";
    case 14:
      return "IXOPEN 'C.IX' F";
    case 15:
      return "IXCLOSE F";
    case 16:
      return "IXOPEN 'K.IX' F";
    case 17:
      return "IXOPEN 'S.IX' F";
    case 18:
      return "PRINT IXWAS";
    default:
      return "IXRESORT";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string& dir = Directory();
  for (const char* name : {"/C.IX", "/S.IX"}) std::filesystem::remove(dir + name);
  const size_t front = std::min(size, 2 * kChoices + 5);
  {
    std::ofstream out(dir + "/K.IX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + front), std::streamsize(size - front));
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
  auto run = [&](const std::string& statement) {
    try {
      vortan::RunStatement(host, statement);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    }
  };
  // The mapped file is the same bytes, with a record length and a field
  // descriptor (offset and width, any values) from the input.
  const uint8_t record_length = front > 0 ? uint8_t(1 + data[0] % 64) : 16;
  run("MAP R " + std::to_string(record_length) + " 4 KEY");
  if (front >= 5) {
    // Wide keys over many records would only make the run long.
    int16_t width = int16_t(data[3] | data[4] << 8);
    if (width > 64) width = int16_t(width % 64);
    std::string descriptor(reinterpret_cast<const char*>(data + 1), 2);
    descriptor += char(width & 0xFF);
    descriptor += char((width >> 8) & 0xFF);
    vortan::AssignVariable(host, "KEY$R", descriptor);
  }
  host.db.sorted_keys.sort_budget = 4096;  // so that larger builds sort in runs
  run("OPEN 'R' D 'K.IX' " + std::to_string(record_length));
  run("IXOPEN 'K.IX' F");
  // Each append to the input's file can double it: one is enough.
  bool appended = false;
  for (size_t i = 5; i + 1 < front; i += 2) {
    if (data[i] % 20 == 11 && std::exchange(appended, true)) continue;
    run(Statement(data[i], data[i + 1]));
  }
  return 0;
}
