// The index and navigation statements: INDEX and CREATEI tie a B-tree
// index to the open table, FIND searches it, NEXT, PREVIOUS, SKIP, TOP and
// LAST walk the table in key order (record order without an index).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "db/DatabaseState.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/ByteLayout.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr size_t kBatch = 1000;  // records CREATEI reads at a time, at least
constexpr size_t kBatchBytes = size_t(1) << 20;
constexpr char kEsc = 27;

void Message(Host& host, const char* text) {
  DatabaseMessage(host, text);
}

// The record number an index entry carries; 0 when there is none.
int32_t DataRecord(const std::string& data) {
  return GetInt32(data, 0);
}

void SetEndStatus(Host& host, int status) {
  if (host.interp.line) host.interp.line->table_end_status = status;
}

IndexResult Op(Host& host, const char* operation, const std::string& key = "") {
  DatabaseState& db = host.db;
  return IndexOp(db.index, host.drives, db.IndexName, operation, key, "");
}

// INDEX and CREATEI: the file name with its default extension, and the
// field, which defaults to the name's part before its first ".".
void IndexArguments(Host& host, std::string& file, std::string& field) {
  file = UpperText(FetchArgument(host));
  field = UpperText(FetchArgument(host));
  if (file.empty()) return;
  if (field.empty()) field = file.substr(0, file.find('.'));
  if (file.find('.') == std::string::npos) file += ".BTX";
}

void CloseCurrentIndex(Host& host, const std::string& file) {
  DatabaseState& db = host.db;
  if (file.empty() && db.IndexName.empty()) return;
  db.IndexName.clear();
  IndexOp(db.index, host.drives, "", "Q", "", "");
}

// A key waiting at the local keyboard is read, so that ESC can stop a
// long walk; the caller's type-ahead on the port is left alone.
bool LocalEscape(Host& host) {
  if (PortPending(host) > 0 || !KeyWaiting(host)) return false;
  return ReadKey(host) == std::string(1, kEsc);
}

RecordResult Load(Host& host, int32_t n) {
  RecordResult code = ReadRecord(host.db.table, n);
  SyncDatabaseView(host);
  return code;
}

// Moves n entries (records without an index). 0: moved; -1: ran past an
// end; otherwise the ReadRecord code of the record reached.
int Move(Host& host, int n) {
  DatabaseState& db = host.db;
  if (!db.IndexName.empty()) {
    IndexResult r;
    // n = 0 still steps forward and back, which reloads the current entry.
    do {
      if (n < 0) {
        r = Op(host, "P");
        ++n;
      } else {
        r = Op(host, "N");
        --n;
      }
      if (!r.ok) return -1;
      if (LocalEscape(host)) n = 0;
    } while (n != 0);
    return int(Load(host, DataRecord(r.data)));
  }
  TableState& t = db.table;
  RefreshRecordCount(t);  // records other nodes appended count too
  int64_t r = int64_t(t.CurrentRecord) + n;
  bool clamped = false;
  if (r < 1) r = 1, clamped = true;
  if (r > t.RecordCount) r = t.RecordCount, clamped = true;
  int code = int(Load(host, int32_t(r)));
  if (code != 0) return code;
  return clamped ? -1 : 0;
}

// TOP and LAST: -2 when the index has no entry, else the ReadRecord code.
int End(Host& host, const char* operation, bool first) {
  DatabaseState& db = host.db;
  if (!db.IndexName.empty()) {
    IndexResult r = Op(host, operation);
    if (!r.ok) return -2;
    return int(Load(host, DataRecord(r.data)));
  }
  return int(Load(host, first ? 1 : RefreshRecordCount(db.table)));
}

void ReportEnd(Host& host, int result) {
  if (result == 1) Message(host, "Database error");
  if (result == 2) Message(host, "Index error");
}

// Restores write-through however CREATEI ends, errors included.
struct BulkBuild {
  explicit BulkBuild(IndexState& index) : index(index) { index.IndexWriteThrough = false; }
  ~BulkBuild() { index.IndexWriteThrough = true; }
  IndexState& index;
};

// The field is found before the build and the table cannot change under
// it, so no build ends with the field gone.
enum CreateCode {
  kCreated = 0,
  kNoTable,
  kNoField,
  kCannotCreate,
  kReadError,
  kAborted,
  kWriteError
};

// The counter overwrites itself at one screen place: in ANSI mode the bytes
// OutputText makes of "@SCP()", the record number and "@RCP()", written
// directly; in TTY mode one dot per record. It is written at most ten times
// a second by the host's clock, as a million writes would cost a build of a
// million records more than the build itself: the skipped numbers would
// have been overwritten at once, and the dots of a pause go out together.
// The last record counted is always written, so the count shown at the end
// is the one reached.
class ProgressCounter {
 public:
  explicit ProgressCounter(Host& host) : host_(host) {}
  void Count(int32_t r) {
    reached_ = r;
    ++pending_;
    // The clock is looked at every few records only; the first counts at once.
    if (--until_look_ > 0) return;
    until_look_ = kRecordsPerLook;
    double now = host_.clock.Monotonic();
    if (now < next_write_) return;
    next_write_ = now + kInterval;
    Write();
  }
  void Finish() {
    if (pending_ > 0) Write();
  }

 private:
  static constexpr double kInterval = 0.1;
  static constexpr int kRecordsPerLook = 64;
  void Write() {
    if (!host_.output.echo_suppressed) {
      std::string text = host_.output.terminal_mode == 0
                             ? "\x1b[s" + NumberText(double(reached_), 10) + "\x1b[u"
                             : std::string(size_t(pending_), '.');
      LocalWrite(host_, text);
      RemoteWrite(host_, text);
    }
    pending_ = 0;
  }
  Host& host_;
  int32_t reached_ = 0;
  int64_t pending_ = 0;  // records counted since the last write
  int until_look_ = 1;
  double next_write_ = -std::numeric_limits<double>::infinity();
};

// When CREATEI looks for a key: a look costs a system call on a real
// keyboard or line, so after one that found nothing the next comes some
// records later; after one that found a key, at the next record, so keys
// typed ahead are read one a record as they always were. The first record
// looks.
class KeyLooks {
 public:
  bool Look() { return --until_look_ <= 0; }
  bool Found(bool waiting) {
    until_look_ = waiting ? 1 : kRecordsPerLook;
    return waiting;
  }

 private:
  static constexpr int kRecordsPerLook = 64;
  int until_look_ = 1;
};

CreateCode BuildIndex(Host& host, const std::string& file, const std::string& field_name) {
  DatabaseState& db = host.db;
  TableState& t = db.table;
  if (!t.TableOpen) return kNoTable;
  CloseCurrentIndex(host, file);
  int field = FindField(t, field_name);
  if (field == 0) return kNoField;
  db.IndexName = file;
  db.IndexField = field_name;
  const FieldDescriptor f = t.FieldTable[size_t(field)];
  bool created = false;
  try {
    created =
        IndexOp(db.index, host.drives, file, "C", std::string(f.length, ' '), RecordData(0)).ok;
  } catch (const RunError&) {
    created = false;  // a name or directory the file system refuses
  }
  if (!created) return kCannotCreate;

  CreateCode code = kCreated;
  // Every entry is gathered first, sorted as it comes in, and the engine
  // builds the tree adding them in record order gives, writing each block
  // once at the end.
  const size_t key_length = size_t(f.length);
  IndexEntries entries(key_length, 4, DirectoryOf(host.drives.Resolve(file).host));
  std::string run;
  const size_t record_length = size_t(t.record_length);
  const size_t key_start = size_t(f.offset) - 1;  // within a record's buffer image
  const int32_t count = RefreshRecordCount(t);
  // Short records come many to a read, so that a read of the header and
  // one of the records serve a megabyte of the table.
  const int32_t batch =
      int32_t(std::max<size_t>(kBatch, kBatchBytes / std::max<size_t>(record_length, 1)));
  ProgressCounter progress(host);
  KeyLooks keys;
  // The keys' letters upper-cased by table: a million records are ten
  // million letters.
  unsigned char upper[256];
  for (int c = 0; c < 256; ++c) upper[c] = UpperChar(static_cast<unsigned char>(c));
  for (int32_t first = 1; first <= count && code == kCreated; first += batch) {
    int32_t want = int32_t(std::min<int64_t>(batch, int64_t(count) - first + 1));
    int32_t got = ReadRecordRun(t, first, want, run);
    int32_t reached = -1;  // the last record of the run taken
    for (int32_t i = 0; i < want; ++i) {
      if (i >= got) {
        code = kReadError;
        break;
      }
      reached = i;
      if (keys.Look() && keys.Found(KeyWaiting(host)) && ReadKey(host) == std::string(1, kEsc)) {
        code = kAborted;
        break;
      }
      const size_t at = size_t(i) * record_length + key_start;
      // The entry is made where the sorter keeps it.
      char* entry = entries.AddInPlace();
      if (at + key_length <= run.size()) {
        const auto* key = reinterpret_cast<const unsigned char*>(run.data() + at);
        for (size_t k = 0; k < key_length; ++k) entry[k] = char(upper[key[k]]);
      } else {
        // Entries stay whole even for a field past the record.
        const std::string_view key = std::string_view(run).substr(at, key_length);
        for (size_t k = 0; k < key_length; ++k)
          entry[k] = k < key.size() ? char(upper[static_cast<unsigned char>(key[k])]) : ' ';
      }
      PutInt32(entry + key_length, first + i);
      progress.Count(first + i);
    }
    // The record reached stays in the buffer, as if each had been read alone.
    if (reached >= 0) {
      t.RecordBuffer.assign(run, size_t(reached) * record_length, record_length + 2);
      t.CurrentRecord = first + reached;
      SyncDatabaseView(host);
    }
  }
  progress.Finish();
  // What was read before an error or ESC still goes in, as the batches would have.
  if (entries.size() > 0 && !IndexAddAll(db.index, host.drives, file, entries) && code == kCreated)
    code = kWriteError;
  IndexOp(db.index, host.drives, file, "Q", "", "");
  return code;
}

}  // namespace

void StatementIndex(Host& host) {
  std::string file, field;
  IndexArguments(host, file, field);
  DatabaseState& db = host.db;
  if (!db.table.TableOpen) {
    Message(host, "Database not open");
    return;
  }
  CloseCurrentIndex(host, file);
  if (file.empty()) return;
  if (!host.drives.Resolve(file).exists) {
    Message(host, "Index file not found");
    return;
  }
  if (FindField(db.table, field) == 0) {
    Message(host, "Invalid Field Name");
    return;
  }
  db.IndexName = file;
  db.IndexField = field;
}

void StatementCreatei(Host& host) {
  std::string file, field;
  IndexArguments(host, file, field);
  CreateCode code;
  {
    BulkBuild bulk(host.db.index);
    code = BuildIndex(host, file, field);
  }
  static constexpr const char* kMessages[] = {"",
                                              "Database not open",
                                              "Invalid Field name",
                                              "Cannot create file",
                                              "Error reading database",
                                              "\r\n*ABORTED*",
                                              "Disk Write Error"};
  Message(host, kMessages[code]);
}

void StatementFind(Host& host) {
  std::string text = FetchArgument(host);
  DatabaseState& db = host.db;
  TableState& t = db.table;
  if (!t.TableOpen) {
    Message(host, "FIND error");
    return;
  }
  std::string upper = UpperText(text);
  std::string against;
  if (!db.IndexName.empty()) {
    IndexResult r = Op(host, "S", upper);
    against = r.key;
    int32_t n = DataRecord(r.data);
    if (n > 0 && Load(host, n) != RecordResult::kOk) {
      Message(host, "FIND error");
      host.database.found = false;
      return;
    }
  } else {
    OutputText(host, "\r\nIndex not open, scan database? (Y/N): ");
    if (UpperText(ReadLine(host)) != "Y") return;
    bool hit = false;
    for (int32_t r = 1; r <= t.RecordCount && !hit; ++r) {
      if (Load(host, r) != RecordResult::kOk) break;
      hit = t.RecordBuffer.find(text) != std::string::npos;
    }
    if (!hit) {
      OutputText(host, "Not Found.  Press a key...");
      WaitKey(host);
      OutputText(host, "\r\n");
    }
    against = text;
  }
  bool found = UpperText(against).compare(0, upper.size(), upper) == 0;
  if (!found) Message(host, "Not found");
  host.database.found = found;
}

void StatementNext(Host& host) {
  if (Move(host, 1) != 0) {
    Message(host, "Can't SKIP");
    SetEndStatus(host, -1);
  }
}

void StatementPrevious(Host& host) {
  if (Move(host, -1) != 0) {
    Message(host, "Can't SKIP");
    SetEndStatus(host, -1);
  }
}

void StatementSkip(Host& host) {
  double count = std::nearbyint(NumericValue(FetchArgument(host)));
  if (!(count >= -32767 && count <= 32767)) {
    Message(host, "SKIP out of range");
    return;
  }
  int result = Move(host, int(count));
  if (result != 0) Message(host, "Can't SKIP");
  SetEndStatus(host, result != 0 ? -1 : 0);
}

void StatementTop(Host& host) {
  ReportEnd(host, End(host, "F", true));
}

void StatementLast(Host& host) {
  SetEndStatus(host, -1);
  ReportEnd(host, End(host, "L", false));
}

void StatementDbend(Host& host) {
  int status = host.interp.line ? host.interp.line->table_end_status : 0;
  PushArgument(host, NumberText(status, 7));
}

void StatementIndexfil(Host& host) {
  PushArgument(host, host.db.IndexName);
}

void StatementIndexfld(Host& host) {
  PushArgument(host, host.db.IndexField);
}

}  // namespace vortan
