// VIEW, EDIT and APPEND: each entry of the screen form shows the field of
// the current record its name finds, and EDIT and APPEND let the caller
// change them one after another with the field editor, then write the
// record back and keep the index up to date.
#include "db/RecordScreens.h"

#include <cmath>
#include <string>

#include "db/DatabaseState.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "term/FieldEditor.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// The colours the screen had when the form started: labels are drawn in
// them, and they are set again at the end.
struct ScreenColours {
  int foreground;
  int background;
};

ScreenColours CurrentColours(Host& host) {
  int attribute = host.console.TextAttribute();
  return {attribute % 16, attribute / 16};
}

// The field name an entry stands for: its name without the padding.
std::string TableName(const ScreenField& field) {
  std::string name = field.name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// The name up to its first NUL, blanks and all, and ":".
std::string RecordLabel(const ScreenField& field) {
  return field.name.substr(0, field.name.find('\0')) + ":";
}

std::string ShortNumber(float value) {
  std::string text = NumberText(double(value), 7);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

// What an entry shows of the current record, and whether the table has
// the field at all.
std::string FieldValue(const TableState& table, const ScreenField& field, bool& missing) {
  std::string name = TableName(field);
  if (field.type == 'N') {
    float value = FieldNumber(table, name, missing);
    return missing ? "???" : ShortNumber(value);
  }
  std::string text = FieldText(table, name, missing);
  return missing ? "???" : text;
}

void ShowLabel(Host& host, const ScreenField& field, ScreenColours colours) {
  PositionCursor(host, field.row, field.column);
  SetColours(host, colours.foreground, colours.background);
  OutputData(host, RecordLabel(field));
}

void ShowField(Host& host, const ScreenField& field, ScreenColours colours) {
  ShowLabel(host, field, colours);
  OutputText(host, "@SCP()");
  SetColours(host, field.foreground, field.background);
  OutputText(host, std::string(field.width, ' '));
  OutputText(host, "@RCP()");
  const TableState& table = host.db.table;
  bool missing = false;
  std::string name = TableName(field);
  if (field.type == 'N') {
    // A missing numeric field reads as 0, and says so.
    float value = FieldNumber(table, name, missing);
    OutputData(host, ShortNumber(value));
    if (missing) OutputText(host, "???");
  } else {
    std::string text = FieldText(table, name, missing);
    OutputData(host, missing ? std::string("???") : text);
  }
}

void WriteCurrent(Host& host) {
  TableState& t = host.db.table;
  WriteRecord(t, t.CurrentRecord, host.clock.Today());
  SyncDatabaseView(host);
}

// Edits the current record through the form; writes it when saved or when
// Enter leaves the last entry.
void EditCurrentRecord(Host& host) {
  ScreenColours colours = CurrentColours(host);
  const ScreenFieldTable& form = host.screen_fields;
  int count = FormLength(form);
  for (int i = 1; i <= count; ++i) ShowField(host, form.entries[size_t(i)], colours);
  TableState& table = host.db.table;
  int current = 1;
  while (current <= count) {
    const ScreenField& field = form.entries[size_t(current)];
    ShowLabel(host, field, colours);
    int row = LocalCursorRow(host);
    int column = LocalCursorColumn(host);
    bool numeric = field.type == 'N';
    bool missing = false;
    std::string text = FieldValue(table, field, missing);
    bool insert = true;
    int exit_code = 0;
    std::string edited = EditField(host, row, column, field.width, field.foreground,
                                   field.background, text, insert, numeric, exit_code);
    if (!missing) {
      bool not_found = false;
      if (numeric) {
        SetFieldNumber(table, TableName(field), NumericValue(edited), not_found);
      } else {
        SetFieldText(table, TableName(field), edited, not_found);
      }
    }
    if (exit_code == kExitSave) {
      WriteCurrent(host);
      break;
    }
    if (exit_code == kExitEscape) break;
    if (exit_code == kExitEnter || exit_code == kExitDown || exit_code == kExitTab) {
      if (++current > count) WriteCurrent(host);
    } else if (exit_code == kExitPrevious || exit_code == kExitUp) {
      if (current > 1) --current;
    }
  }
  SetColours(host, colours.foreground, colours.background);
}

// The index entry of the current record: the upper-cased text of the
// indexed field, and the record's number.
bool IndexEntry(Host& host, const char* operation, int32_t record) {
  DatabaseState& db = host.db;
  bool missing = false;
  std::string key = UpperText(FieldText(db.table, db.IndexField, missing));
  if (missing) return false;
  return IndexOp(db.index, host.drives, db.IndexName, operation, key, RecordData(record)).ok;
}

int32_t RecordArgument(Host& host) {
  double v = std::nearbyint(NumericValue(FetchArgument(host)));
  if (std::isnan(v)) return 0;
  if (v < -2147483647.0) return -2147483647;
  if (v > 2147483647.0) return 2147483647;
  return int32_t(v);
}

}  // namespace

void ViewRecord(Host& host) {
  ScreenColours colours = CurrentColours(host);
  const ScreenFieldTable& form = host.screen_fields;
  int count = FormLength(form);
  for (int i = 1; i <= count; ++i) ShowField(host, form.entries[size_t(i)], colours);
  SetColours(host, colours.foreground, colours.background);
}

void StatementView(Host& host) {
  ViewRecord(host);
}

void StatementEdit(Host& host) {
  int32_t n = RecordArgument(host);
  if (n == 0) {
    EditCurrentRecord(host);
    return;
  }
  DatabaseState& db = host.db;
  RecordResult read = ReadRecord(db.table, n);
  SyncDatabaseView(host);
  if (read != RecordResult::kOk) {
    DatabaseMessage(host, "Invalid Record Number");
    return;
  }
  bool indexed = !db.IndexName.empty();
  if (indexed && !IndexEntry(host, "D", n)) DatabaseMessage(host, "Error accessing index file");
  EditCurrentRecord(host);
  // Added back even after ESC: the entry was taken out above.
  if (indexed && !IndexEntry(host, "A", n)) DatabaseMessage(host, "Error updating index file");
}

void StatementAppend(Host& host) {
  DatabaseState& db = host.db;
  TableState& t = db.table;
  if (!t.TableOpen) {
    DatabaseMessage(host, "APPEND error");
    return;
  }
  t.CurrentRecord = 0;
  t.RecordBuffer.assign(t.RecordBuffer.size(), ' ');
  SyncDatabaseView(host);
  EditCurrentRecord(host);
  if (t.CurrentRecord > 0 && !db.IndexName.empty() && !IndexEntry(host, "A", t.CurrentRecord))
    DatabaseMessage(host, "Error appending index file.");
}

}  // namespace vortan
