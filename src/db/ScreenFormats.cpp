// Screen formats: FORMAT loads a format file or builds the default layout,
// CREATEF runs the designer, which places the default layout's fields on
// the local screen and saves the result as a format file.
//
// A format file is a run of 30-byte records, no header and no end mark;
// record i is screen-field entry i:
//
//   offset  size  field
//   0       20    name (blank- or NUL-padded)
//   20      1     type ("N" numeric, anything else text)
//   21      1     width, unsigned; 0 ends the form
//   22      2     row of the label, little-endian, signed
//   24      2     column of the label
//   26      2     foreground of the input area
//   28      2     background of the input area
#include "db/ScreenFormats.h"

#include <algorithm>
#include <memory>

#include "db/DatabaseState.h"
#include "db/RecordScreens.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/ByteLayout.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/ScreenImage.h"
#include "term/CallerLine.h"
#include "term/FieldEditor.h"
#include "term/GetKey.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"

namespace vortan {

namespace {

constexpr int kRowsPerColumn = 19;
constexpr int kLabelColon = 11;  // the ":" stands this far right of the column base
constexpr int kLastDesignRow = 22;
constexpr int kLastDesignColumn = 79;
constexpr int kMessageRow = 23;
constexpr unsigned char kShade = 176;

const uint8_t* Bytes(const char* p) {
  return reinterpret_cast<const uint8_t*>(p);
}

size_t NameLength(const std::string& name) {
  return std::min(name.find('\0'), name.size());
}

void ClearMessageRow(Host& host) {
  PositionCursor(host, kMessageRow, 1);
  OutputText(host, std::string(80, ' '));
  PositionCursor(host, kMessageRow, 1);
}

void SaveFormat(Host& host, const std::string& name) {
  std::string bytes;
  int count = FormLength(host.screen_fields);
  for (int i = 1; i <= count; ++i)
    bytes += EncodeScreenField(host.screen_fields.entries[size_t(i)]);
  // Written afresh: an older, longer file must not lend the form its
  // entries past the new end.
  ResolvedPath path = host.drives.ResolveForFile(name);
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kOutput);
  file->Write(bytes);
}

// A key of the local keyboard, waited for; extended keys as NUL and scan.
std::string WaitLocalKey(Host& host) {
  for (;;) {
    std::string key = ReadLocalKey(host);
    if (key.empty() && host.input.pending_scan >= 0) return ExtendedKey(ReadLocalKey(host)[0]);
    if (!key.empty()) return key;
    WaitForInput(host, kNoDeadline);
  }
}

// The drawn text, cut where the screen ends: nothing is written past it.
void DrawAt(Host& host, int row, int column, const std::string& text) {
  if (row < 1 || row > kImageRows || column < 1 || column > kImageColumns) return;
  std::string shown = text.substr(0, size_t(kImageColumns - column + 1));
  LocalWrite(host, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" +
                       "\x1b[0;5;31;40m" + shown);
}

void Designer(Host& host) {
  TableState& table = host.db.table;
  if (!table.TableOpen) {
    DatabaseMessage(host, "No Database is in USE.");
    return;
  }
  ScreenFieldTable& form = host.screen_fields;
  BuildDefaultLayout(form, table);
  for (;;) {
    ClearScreen(host);
    ViewRecord(host);
    PositionCursor(host, kMessageRow, 1);
    SetColours(host, 7, 0);
    OutputText(host, "Press ENTER to Accept or Fieldname to change: ");
    std::string answer = ReadLine(host);
    if (answer.empty()) {
      ClearMessageRow(host);
      OutputText(host, "Enter format filename: ");
      std::string name = ReadLine(host);
      if (name.empty()) name = "NONAME.FMT";
      SaveFormat(host, name);
      return;
    }
    int k = FindField(table, UpperText(answer));
    if (k == 0) {
      ClearMessageRow(host);
      OutputText(host, "BAD FIELD NAME");
      // The tone has no speaker to sound on; the pause stays.
      Pause(host, 2);
      continue;
    }
    ClearMessageRow(host);
    OutputText(host, "Use arrow keys to place new field position");
    ScreenField& entry = form.entries[size_t(k)];
    std::string text =
        entry.name.substr(0, NameLength(entry.name)) + ":" + std::string(entry.width, char(kShade));
    int row = entry.row;
    int column = entry.column;
    PositionField(host, row, column, text);
    if (row == 0) return;
    entry.row = int16_t(row);
    entry.column = int16_t(column);
  }
}

}  // namespace

ScreenField DecodeScreenField(const char* record) {
  ScreenField f;
  f.name.assign(record, ScreenField::kNameWidth);
  f.type = record[20];
  f.width = Bytes(record)[21];
  f.row = GetInt16(Bytes(record + 22));
  f.column = GetInt16(Bytes(record + 24));
  f.foreground = GetInt16(Bytes(record + 26));
  f.background = GetInt16(Bytes(record + 28));
  return f;
}

std::string EncodeScreenField(const ScreenField& field) {
  std::string r(kFormatRecord, '\0');
  std::string name = field.name;
  name.resize(ScreenField::kNameWidth, ' ');
  r.replace(0, ScreenField::kNameWidth, name);
  r[20] = field.type;
  r[21] = char(field.width);
  uint8_t* p = reinterpret_cast<uint8_t*>(r.data());
  PutInt16(p + 22, field.row);
  PutInt16(p + 24, field.column);
  PutInt16(p + 26, field.foreground);
  PutInt16(p + 28, field.background);
  return r;
}

int LoadFormat(ScreenFieldTable& table, const std::string& bytes) {
  size_t count = bytes.size() / kFormatRecord;
  if (count > size_t(ScreenFieldTable::kMax)) RaiseError(9, 6401);
  for (size_t i = 0; i < count; ++i)
    table.entries[i + 1] = DecodeScreenField(bytes.data() + i * kFormatRecord);
  if (count > 0 && count < size_t(ScreenFieldTable::kMax)) table.entries[count + 1] = ScreenField{};
  return int(count);
}

void BuildDefaultLayout(ScreenFieldTable& form, const TableState& table) {
  if (!table.TableOpen) return;
  form.Clear();
  int row = 0;
  int base = 1;
  for (int i = 1; i <= table.FieldCount && i <= ScreenFieldTable::kMax; ++i) {
    ++row;
    if (row == kRowsPerColumn + 1) {
      row = 1;
      base += 40;
    }
    if (base == 81) break;
    const FieldDescriptor& d = table.FieldTable[size_t(i)];
    ScreenField& f = form.entries[size_t(i)];
    f.name.assign(d.name.data(), d.name.size());
    f.name.resize(ScreenField::kNameWidth, ' ');
    f.type = d.type;
    f.width = d.length;
    f.row = int16_t(row);
    f.column = int16_t(base + kLabelColon - int(NameLength(f.name)));
    f.foreground = 0;
    f.background = 7;
  }
}

void PositionField(Host& host, int& row, int& column, const std::string& text) {
  if (host.line.online != OnlineState::kClosed) {
    OutputText(host, "Cannot design screens while on-line\r\n");
    return;
  }
  Console& console = host.console;
  FlushOutput(host);
  const std::string saved = console.ScreenImage();
  // The drawing goes to the screen's memory, as it were: the colours text
  // is written in afterwards stay what they were.
  const int attribute = console.TextAttribute();
  const std::string pen = "\x1b[0;3" + std::to_string(attribute % 16 % 8) + ";4" +
                          std::to_string(attribute / 16 % 8) + "m";
  const int length = int(text.size());
  const int rightmost = kLastDesignColumn - length;
  int r = row;
  int c = column;
  for (bool done = false; !done;) {
    DrawAt(host, r, c, text);
    LocalWrite(host, "\x1b[0;37;40m\x1b[" + std::to_string(kMessageRow) + ";1H" +
                         std::string(80, ' ') + "\x1b[" + std::to_string(kMessageRow) +
                         ";1HUse arrows to re-position field.  ENTER finishes, ESC aborts." + pen);
    std::string key = WaitLocalKey(host);
    LocalRestoreScreen(host, saved);
    if (key == "\r") break;
    if (key == "\x1b" || key == "\x03") {
      r = 0;
      break;
    }
    if (key == "\t") {
      c = std::min(c + 8, rightmost);
      continue;
    }
    if (key.size() != 2 || key[0] != '\0') continue;
    switch (key[1]) {
      case scan::kHome:
        c = 1;
        break;
      case scan::kUp:
        r = r <= 1 ? kLastDesignRow : r - 1;
        break;
      case scan::kPageUp:
        r = 1;
        break;
      case scan::kLeft:
        c = c <= 1 ? rightmost : c - 1;
        break;
      case scan::kRight:
        c = c + 1 > rightmost ? 1 : c + 1;
        break;
      case scan::kEnd:
        c = rightmost;
        break;
      case scan::kDown:
        r = r >= kLastDesignRow ? 1 : r + 1;
        break;
      case scan::kPageDown:
        r = kLastDesignRow;
        break;
      case scan::kCtrlLeft:
        c = std::max(c - 8, 1);
        break;
      case scan::kCtrlRight:
        c = std::min(c + 8, rightmost);
        break;
      case scan::kCtrlHome:
        r = 1;
        c = 1;
        break;
      case scan::kF10:
      case scan::kCtrlEnd:
        done = true;
        break;
      default:
        break;
    }
  }
  LocalRestoreScreen(host, saved);
  row = r;
  column = c;
}

void StatementFormat(Host& host) {
  std::string name = FetchArgument(host);
  if (name.empty()) {
    BuildDefaultLayout(host.screen_fields, host.db.table);
    return;
  }
  ResolvedPath path = host.drives.Resolve(name);
  if (!path.exists) {
    DatabaseMessage(host, "Format file not found");
    return;
  }
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kInput);
  LoadFormat(host.screen_fields, file->ReadAt(0, size_t(file->Length())));
}

void StatementCreatef(Host& host) {
  if (host.line.online != OnlineState::kClosed || !host.db.table.TableOpen) {
    DatabaseMessage(host, "Cannot create a format now.");
    return;
  }
  Designer(host);
}

}  // namespace vortan
