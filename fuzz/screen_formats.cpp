// Fuzz target: a format file of any content loaded as the screen form,
// drawn through VIEW and edited through EDIT with arbitrary keys, then its
// first entry placed with the designer's positioning tool. Nothing may be
// drawn outside the 80 x 25 screen, and the tool paints back what it drew.
//
// Input: byte 0 chooses where the keys come from (bit 0: a caller's line,
// whose carrier is gone once they are read; otherwise the local keyboard);
// byte 1 is the number of key bytes that follow; the rest is the format
// file.
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/DatabaseState.h"
#include "db/ScreenFormats.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/FieldEditor.h"
#include "term/Keys.h"

namespace {

// The drive of every run; removed when the fuzzer exits.
const std::string& Directory() {
  static const vortan::test::TempDir dir;
  return dir.path();
}

// A small table with a text and a number field, written once.
void WriteTable() {
  static bool written = false;
  if (written) return;
  written = true;
  std::string header(32 + 32 * 2 + 1, '\0');
  header[0] = 3;
  header[4] = 1;
  header[8] = char(header.size());
  header[10] = 14;
  const char* names[] = {"NAME", "AGE"};
  const char types[] = {'C', 'N'};
  const int lengths[] = {10, 3};
  for (int k = 0; k < 2; ++k) {
    size_t at = 32 + 32 * size_t(k);
    for (size_t i = 0; names[k][i]; ++i) header[at + i] = names[k][i];
    header[at + 11] = types[k];
    header[at + 16] = char(lengths[k]);
  }
  header.back() = '\r';
  std::string file = header + " SMITH      42" + "\x1a";
  FILE* f = std::fopen((Directory() + "/PEOPLE.DBF").c_str(), "wb");
  if (!f) return;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  using namespace vortan;
  WriteTable();
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Directory();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.input.session_check = nullptr;
  host.input.deliver_messages = nullptr;
  OpenTable(host.db.table, host.drives, "PEOPLE.DBF");
  ReadRecord(host.db.table, 1);

  size_t keys = data[1];
  size_t pos = 2;
  std::string key_bytes;
  for (size_t k = 0; k < keys && pos < size; ++k, ++pos) key_bytes.push_back(char(data[pos]));
  std::string format(reinterpret_cast<const char*>(data + pos), size - pos);
  try {
    LoadFormat(host.screen_fields, format);
  } catch (const RunError&) {
    return 0;  // more entries than the table holds
  }

  try {
    StatementView(host);
  } catch (const RunError&) {
  }
  Check(console.CursorRow() >= 1 && console.CursorRow() <= 25);
  Check(console.CursorColumn() >= 1 && console.CursorColumn() <= 80);

  test::FakePort* port = nullptr;
  if (data[0] & 1) {
    auto owned = std::make_unique<test::FakePort>(&clock);
    port = owned.get();
    OpenPort(host, std::move(owned));
    SetOnlineState(host, OnlineState::kCaller);
    port->received = key_bytes;
    port->carrier = false;
    console.ended_when_empty = false;
  } else {
    for (char c : key_bytes) console.keys.push_back(std::string(1, c));
  }
  try {
    StatementEdit(host);
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  if (port) ClosePort(host);

  // The positioning tool on entry 1, whatever it holds, finished at once.
  const ScreenField& entry = host.screen_fields.entries[1];
  std::string text =
      entry.name.substr(0, entry.name.find('\0')) + ":" + std::string(entry.width, char(176));
  int row = entry.row;
  int column = entry.column;
  std::string before = console.ScreenImage();
  console.keys.clear();
  console.Type("\r");
  console.ended_when_empty = true;
  try {
    PositionField(host, row, column, text);
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  Check(console.ScreenImage() == before);
  return 0;
}
