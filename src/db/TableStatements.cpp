// The table statements (USE, GET, PUT, MAPPED, ISOPEN, RECNUM, NUMFLDS,
// COUNT, DELIMIT), the field-name hooks that let plain names reach the
// current record, and the database's life inside the host.
#include <cmath>
#include <string>

#include "db/DatabaseState.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr int kSite = 6300;

// Record numbers are 32-bit; anything outside that range, or no number at
// all, is clamped so that the bounds rules of the engine decide.
int32_t RecordNumber(const std::string& text) {
  double v = std::nearbyint(NumericValue(text));
  if (std::isnan(v)) return 0;
  if (v < -2147483647.0) return -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return int32_t(v);
}

// Counts and record numbers are whole and may exceed seven digits.
std::string CountText(int64_t n) {
  return NumberText(double(n), 10);
}

void Message(Host& host, const char* text) {
  DatabaseMessage(host, text);
}

// The field whose name, without its padding, is exactly `name`; 0 when none.
int ExactField(const TableState& table, const std::string& name) {
  if (name.empty() || name.size() > 11) return 0;
  for (int k = 1; k <= table.FieldCount; ++k)
    if (FieldName(table.FieldTable[size_t(k)]) == name) return k;
  return 0;
}

// A random-access script file for a record-map transfer, and the byte
// position of the record.
File& MappedFile(Host& host, const std::string& number_text, const std::string& record_text,
                 int64_t& offset) {
  File& file = host.files.Require(WholeArgument(number_text));
  if (file.mode() != FileMode::kRandom) RaiseError(54, kSite + 1);
  double record = std::nearbyint(NumericValue(record_text));
  if (!(record >= 1 && record <= 2147483647.0)) RaiseError(63, kSite + 2);
  offset = (int64_t(record) - 1) * file.record_length();
  return file;
}

void MappedGet(Host& host) {
  std::string name = UpperText(NextArgumentWord(host));
  int slot = host.variables.Find(name);
  if (slot == 0) {
    for (int i = 0; i < 3; ++i) FetchArgument(host);
    RaiseError(103, kSite + 3);
  }
  FetchArgument(host);
  std::string number = FetchArgument(host);
  std::string record = FetchArgument(host);
  int64_t offset = 0;
  File& file = MappedFile(host, number, record, offset);
  Value& value = host.variables.values[size_t(slot)];
  std::string bytes = file.ReadAt(offset, value.size());
  // Past the end of the file a record reads as zeros; the map keeps its length.
  bytes.resize(value.size(), '\0');
  value = std::move(bytes);
}

void MappedPut(Host& host) {
  std::string value = FetchArgument(host);
  std::string number = FetchArgument(host);
  std::string record = FetchArgument(host);
  int64_t offset = 0;
  File& file = MappedFile(host, number, record, offset);
  file.WriteAt(offset, value);
}

}  // namespace

DatabaseState::~DatabaseState() {
  // A destructor must not throw: a file fault at the very end loses only
  // what the file system refused anyway.
  try {
    CloseIndex(index);
  } catch (...) {
  }
  CloseTable(table);
}

void SyncDatabaseView(Host& host) {
  const TableState& t = host.db.table;
  host.database.table_open = t.TableOpen;
  host.database.record_count = t.RecordCount;
  host.database.record_number = t.CurrentRecord;
}

bool TableFieldLookup(Host& host, const std::string& name, std::string& value) {
  const TableState& t = host.db.table;
  if (!t.TableOpen) return false;
  int k = ExactField(t, name);
  if (k == 0) return false;
  std::string text = FieldTextAt(t, k);
  if (t.FieldTable[size_t(k)].type == 'N') {
    value = NumberText(double(float(NumericValue(text))), 7);
  } else {
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    value = std::move(text);
  }
  return true;
}

bool TableFieldAssign(Host& host, const std::string& name, const std::string& value) {
  TableState& t = host.db.table;
  if (!t.TableOpen) return false;
  int k = ExactField(t, name);
  if (k == 0) return false;
  if (t.FieldTable[size_t(k)].type == 'N') {
    SetFieldNumberAt(t, k, NumericValue(value));
  } else {
    std::string text = value;
    SetFieldTextAt(t, k, text);
  }
  return true;
}

void StatementUse(Host& host) {
  std::string name = FetchArgument(host);
  TableState& t = host.db.table;
  if (name.empty()) {
    CloseTable(t);
    SyncDatabaseView(host);
    return;
  }
  if (name.find('.') == std::string::npos) name += ".DBF";
  OpenResult code = OpenTable(t, host.drives, name);
  SyncDatabaseView(host);
  if (code != OpenResult::kOpened) Message(host, OpenMessage(code));
  if (!host.program.running)
    OutputText(
        host, CountText(t.FieldCount) + " fields in " + CountText(t.RecordCount) + " records.\r\n");
}

void StatementGet(Host& host) {
  TableState& t = host.db.table;
  if (t.MappedNext) {
    t.MappedNext = false;
    MappedGet(host);
    return;
  }
  RecordResult code = ReadRecord(t, RecordNumber(FetchArgument(host)));
  SyncDatabaseView(host);
  if (code == RecordResult::kNotOpen) Message(host, "Database not open");
  if (code == RecordResult::kBadNumber) Message(host, "Invalid record number");
}

void StatementPut(Host& host) {
  DatabaseState& db = host.db;
  TableState& t = db.table;
  if (t.MappedNext) {
    t.MappedNext = false;
    MappedPut(host);
    return;
  }
  int32_t n = RecordNumber(FetchArgument(host));
  RecordResult code = WriteRecord(t, n, host.clock.Today());
  SyncDatabaseView(host);
  if (code == RecordResult::kNotOpen) {
    Message(host, "Database not open");
    return;
  }
  if (db.IndexName.empty()) return;
  // A field the table does not have cannot give the record's key: an entry
  // of blanks would point into the wrong place of the index.
  int field = FindField(t, db.IndexField);
  bool ok = false;
  if (field != 0) {
    std::string key = UpperText(FieldTextAt(t, field));
    ok = IndexOp(db.index, host.drives, db.IndexName, "A", key, RecordData(n)).ok;
  }
  if (!ok) Message(host, "Error updating index file");
}

void StatementMapped(Host& host) {
  host.db.table.MappedNext = true;
}

void StatementIsOpen(Host& host) {
  PushArgument(host, host.db.table.TableOpen ? "-1" : " 0");
}

void StatementRecnum(Host& host) {
  PushArgument(host, CountText(host.db.table.CurrentRecord));
}

void StatementNumflds(Host& host) {
  PushArgument(host, CountText(host.db.table.FieldCount));
}

void StatementCount(Host& host) {
  RefreshRecordCount(host.db.table);
  SyncDatabaseView(host);
  PushArgument(host, CountText(host.db.table.RecordCount));
}

void StatementDelimit(Host& host) {
  PushArgument(host, DelimitedRecord(host.db.table));
}

}  // namespace vortan
