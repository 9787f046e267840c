// Fuzz target for the table engine: an arbitrary file opened as a table,
// every record walked and read field by field, one rewritten and one appended.
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "db/DbfTable.h"
#include "platform/Error.h"

namespace {

// Stores the input as a table file in a temporary directory, then opens, walks and modifies it
// through the table engine. The directory and drive map last for the whole process, while the file
// is overwritten and the table state made anew on each run. A RunError at any step just ends the
// run.
const std::string& Dir() {
  static const std::string dir = [] {
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/vortan-fuzz-dbf-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vortan;
  static DriveMap drives(Dir(), [](const std::string&) { return std::string(); });
  {
    // The enclosing block closes the stream, so the bytes are written out before the table is
    // opened.
    std::ofstream out(Dir() + "/T.DBF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  }
  TableState table;
  try {
    if (OpenTable(table, drives, "t") != OpenResult::kOpened) return 0;
    // The cap keeps a file that claims a huge record count from stalling the run.
    int32_t last = table.RecordCount < 64 ? table.RecordCount : 64;
    // Starts at 0 and goes one past last, so a table of 3 records is asked for 0 to 4.
    for (int32_t n = 0; n <= last + 1; ++n) {
      if (ReadRecord(table, n) != RecordResult::kOk) continue;
      for (int k = 1; k <= table.FieldCount; ++k) {
        std::string text = FieldTextAt(table, k);
        bool not_found;
        FieldNumber(table, FieldName(table.FieldTable[size_t(k)]), not_found);
      }
      DelimitedRecord(table);
    }
    // A fixed date keeps runs repeatable.
    CalendarDate today{2026, 1, 2};
    for (int k = 1; k <= table.FieldCount; ++k) {
      std::string value = "FUZZ";
      SetFieldTextAt(table, k, value);
      SetFieldNumberAt(table, k, -12.5);
    }
    int32_t n = 1;
    WriteRecord(table, n, today);
    n = 0;
    WriteRecord(table, n, today);
    ReadRecord(table, n);
  } catch (const RunError&) {
  }
  return 0;
}
