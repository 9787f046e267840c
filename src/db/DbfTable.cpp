// The dBASE III table engine: opening and checking a table, moving records
// between the file and the record buffer, and reading and writing fields.
//
// Table file (all numbers little-endian):
//
//   offset            width  content
//   0                 1      version byte (carried unchanged)
//   1                 1      year of last update (see kYearBase)
//   2                 1      month 1..12
//   3                 1      day 1..31
//   4                 4      record count
//   8                 2      header length (unsigned)
//   10                2      record length (unsigned), deletion flag included
//   12                20     reserved (carried unchanged)
//   32 + 32(k-1)      32     field descriptor k:
//                              +0  11  name, upper case, NUL padded
//                              +11 1   type letter (C N L D; others read as C)
//                              +16 1   length
//                              +17 1   decimal count
//   header length-1   1      header terminator (0x0D)
//   hl + (n-1)rl      rl     record n: deletion flag, fields in order
//   after the last    1      0x1A, written with the last record
//
// The record buffer holds one byte before the record and one after it, so
// field k starts at buffer position offset(k) = 3 + the lengths before it.
#include "db/DbfTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ByteLayout.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr int kSite = 6100;
// Damaged files (lengths that do not match the file) are device errors.
constexpr int kDeviceIoError = 57;
// Years are stored as years since 1900, as dBASE tools of today write them;
// old files that wrote two digits open too, since every byte value is taken.
constexpr int kYearBase = 1900;

std::string TableFileName(const std::string& name) {
  std::string upper = UpperText(name);
  if (upper.find('.') == std::string::npos) upper += ".DBF";
  return upper;
}

void ResetTable(TableState& table) {
  table.file.reset();
  table.TableOpen = false;
  table.FieldCount = 0;
  table.header_length = 0;
  table.record_length = 0;
  table.RecordBuffer.clear();
}

int32_t HeaderCount(const TableState& table) {
  uint32_t count = GetUint32(table.TableHeader.data() + 4);
  // A count past 2^31 - 1 records cannot describe a real file.
  if (count > 0x7fffffffu) throw RunError{kDeviceIoError, kSite + 2};
  return int32_t(count);
}

// Header bytes 0-31 again, for the record count another node may have
// raised; the caller holds the table's lock. The count the statements
// report follows the header, so every node counts every node's appends.
void RereadHeader(TableState& table) {
  std::string head = table.file->ReadAt(0, 32);
  if (head.size() < 32) throw RunError{kDeviceIoError, kSite + 1};
  std::memcpy(table.TableHeader.data(), head.data(), 32);
  table.RecordCount = HeaderCount(table);
}

int64_t RecordOffset(const TableState& table, int64_t n) {
  return int64_t(table.header_length) + (n - 1) * int64_t(table.record_length);
}

// A new record is never born deleted, and never points at the memo of the
// record the buffer was read from: two records sharing one memo block
// would each change the other's text. A memo field holds only the number
// of its block in the memo file, so blanks mean "no memo".
void ClearForAppend(TableState& table) {
  if (table.RecordBuffer.size() < 2) table.RecordBuffer.resize(2, ' ');
  table.RecordBuffer[1] = ' ';
  for (int k = 1; k <= table.FieldCount; ++k) {
    const FieldDescriptor& f = table.FieldTable[size_t(k)];
    if (f.type != 'M') continue;
    std::string blank;
    SetFieldTextAt(table, k, blank);
  }
}

}  // namespace

const char* OpenMessage(OpenResult code) {
  switch (code) {
    case OpenResult::kOpened:
      return "";
    case OpenResult::kNotFound:
      return "Database file not found";
    case OpenResult::kZeroByte:
      return "Zero byte file";
    case OpenResult::kNoFields:
      return "File has no fields";
    case OpenResult::kNotDbase:
      return "Not a dBASE database file";
  }
  return "";
}

void CloseTable(TableState& table) {
  ResetTable(table);
  table.CurrentRecord = 0;
}

OpenResult OpenTable(TableState& table, const DriveMap& drives, const std::string& name) {
  table.CurrentRecord = 0;
  // Closing the open table leaves its counts: USE reports them as they
  // stand when the new file fails before its header's counts are taken.
  const int field_count = table.FieldCount;
  ResetTable(table);
  table.FieldCount = field_count;
  ResolvedPath path = drives.Resolve(TableFileName(name));
  if (!path.exists || path.is_null_device) return OpenResult::kNotFound;
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kBinary);
  // Another node may be appending: the header and descriptors are read whole.
  FileLock lock(*file, LockKind::kShared);
  int64_t length = file->Length();
  if (length == 0) return OpenResult::kZeroByte;
  std::string head = file->ReadAt(0, 32);
  if (head.size() < 32) return OpenResult::kNotDbase;
  std::array<uint8_t, 32> header{};
  std::memcpy(header.data(), head.data(), 32);
  int month = header[2], day = header[3];
  if (month == 0 || month > 12 || day == 0 || day > 31) return OpenResult::kNotDbase;
  uint32_t count = GetUint32(header.data() + 4);
  int header_length = GetUint16(header.data() + 8);
  int record_length = GetUint16(header.data() + 10);
  int fields = (header_length - 32) / 32;
  if (fields > 255) throw RunError{6, kSite + 3};
  if (count <= 0x7fffffffu) table.RecordCount = int32_t(count);
  table.FieldCount = std::max(fields, 0);
  if (fields < 1) return OpenResult::kNoFields;
  // A header that does not fit the file, or records too short for their
  // fields, would put field bytes outside the record.
  if (length < header_length || record_length == 0 || count > 0x7fffffffu)
    return OpenResult::kNotDbase;
  std::string descriptors = file->ReadAt(32, size_t(fields) * 32);
  if (descriptors.size() < size_t(fields) * 32) return OpenResult::kNotDbase;

  int offset = 3;
  for (int k = 1; k <= fields; ++k) {
    const auto* d = reinterpret_cast<const uint8_t*>(descriptors.data()) + (k - 1) * 32;
    FieldDescriptor& f = table.FieldTable[size_t(k)];
    std::memcpy(f.name.data(), d, 11);
    f.type = char(d[11]);
    f.length = d[16];
    f.decimals = d[17];
    f.offset = uint16_t(offset);
    offset += f.length;
  }
  if (offset - 2 > record_length) return OpenResult::kNotDbase;

  table.TableHeader = header;
  table.RecordCount = int32_t(count);
  table.FieldCount = fields;
  table.header_length = header_length;
  table.record_length = record_length;
  table.RecordBuffer.assign(size_t(record_length) + 2, ' ');
  table.file = std::move(file);
  table.TableOpen = true;
  return OpenResult::kOpened;
}

int32_t RefreshRecordCount(TableState& table) {
  if (!table.TableOpen) return table.RecordCount;
  FileLock lock(*table.file, LockKind::kShared);
  RereadHeader(table);
  return table.RecordCount;
}

RecordResult ReadRecord(TableState& table, int32_t n) {
  if (!table.TableOpen) return RecordResult::kNotOpen;
  // Shared with other readers, never in the middle of another node's write.
  FileLock lock(*table.file, LockKind::kShared);
  RereadHeader(table);
  if (n < 1 || n > HeaderCount(table)) return RecordResult::kBadNumber;
  std::string bytes =
      table.file->ReadAt(RecordOffset(table, n) - 1, size_t(table.record_length) + 2);
  // A record cut off by the end of the file reads as blanks, so every field
  // stays inside the buffer; only the byte after the last record may be absent.
  if (bytes.size() < size_t(table.record_length) + 1)
    bytes.resize(size_t(table.record_length) + 1, ' ');
  table.RecordBuffer = std::move(bytes);
  table.CurrentRecord = n;
  return RecordResult::kOk;
}

int32_t ReadRecordRun(TableState& table, int32_t first, int32_t count, std::string& bytes) {
  bytes.clear();
  if (!table.TableOpen || first < 1 || count < 1) return 0;
  FileLock lock(*table.file, LockKind::kShared);
  RereadHeader(table);
  int64_t last = std::min<int64_t>(int64_t(first) + count - 1, HeaderCount(table));
  if (last < first) return 0;
  int32_t records = int32_t(last - first + 1);
  size_t length = size_t(records) * size_t(table.record_length) + 2;
  bytes = table.file->ReadAt(RecordOffset(table, first) - 1, length);
  // Only records that begin inside the file count: a header claiming far
  // more records than the file holds would otherwise feed a build of blanks
  // for as long as its count says. The last one, cut off, reads as blanks
  // as ReadRecord has it.
  int64_t present = bytes.size() <= 1 ? 0 : (int64_t(bytes.size()) - 2) / table.record_length + 1;
  if (present < records) records = int32_t(present);
  size_t whole = size_t(records) * size_t(table.record_length) + 1;
  bytes.resize(std::max(whole, std::min(bytes.size(), whole + 1)), ' ');
  return records;
}

RecordResult WriteRecord(TableState& table, int32_t& n, const CalendarDate& today) {
  if (!table.TableOpen) return RecordResult::kNotOpen;
  // The count is read, the record written and the header raised as one
  // step: a node that read the count before another node's append would
  // write its record over that one.
  FileLock lock(*table.file, LockKind::kExclusive);
  RereadHeader(table);
  int64_t count = HeaderCount(table);
  int64_t target = n;
  if (target > count + 1) target = 0;
  bool append = target < 1 || target == count + 1;
  if (append) {
    target = count + 1;
    if (target > 0x7fffffff) throw RunError{6, kSite + 4};
  }
  int64_t offset = RecordOffset(table, target);
  // Records are written only where the file has them or right after them:
  // a header that claims more records than the file holds is damaged.
  if (offset > table.file->Length()) throw RunError{kDeviceIoError, kSite + 5};

  // The record alone: the buffer's byte after it is never written back. Before
  // another record it is that record's deletion flag, which another program
  // may have set since; after the last record the file's end mark belongs
  // there, as tools that read up to the mark rather than the count expect.
  if (append) ClearForAppend(table);
  std::string data = table.RecordBuffer.substr(std::min<size_t>(1, table.RecordBuffer.size()),
                                               size_t(table.record_length));
  data.resize(size_t(table.record_length), ' ');
  if (append) {
    PutUint32(table.TableHeader.data() + 4, uint32_t(target));
    table.RecordCount = int32_t(target);
  }
  if (target == HeaderCount(table)) data += '\x1a';
  table.file->WriteAt(offset, data);
  int year = today.year - kYearBase;
  table.TableHeader[1] = uint8_t(year < 0 ? 0 : year > 255 ? 255 : year);
  table.TableHeader[2] = uint8_t(today.month);
  table.TableHeader[3] = uint8_t(today.day);
  table.file->WriteAt(0, std::string(reinterpret_cast<const char*>(table.TableHeader.data()), 32));
  table.CurrentRecord = int32_t(target);
  n = int32_t(target);
  return RecordResult::kOk;
}

int FindField(const TableState& table, const std::string& name) {
  if (name.size() > 11) return 0;
  std::string upper = UpperText(name);
  for (int k = 1; k <= table.FieldCount; ++k) {
    if (std::memcmp(table.FieldTable[size_t(k)].name.data(), upper.data(), upper.size()) == 0)
      return k;
  }
  return 0;
}

std::string FieldName(const FieldDescriptor& field) {
  std::string name(field.name.data(), field.name.size());
  while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
  return name;
}

std::string FieldTextAt(const TableState& table, int field) {
  const FieldDescriptor& f = table.FieldTable[size_t(field)];
  size_t start = size_t(f.offset) - 1;
  return GetFixedText(table.RecordBuffer, start, f.length);
}

void SetFieldTextAt(TableState& table, int field, std::string& value) {
  const FieldDescriptor& f = table.FieldTable[size_t(field)];
  if (value.size() > f.length) value.resize(f.length);
  size_t start = size_t(f.offset) - 1;
  if (table.RecordBuffer.size() < start + f.length)
    table.RecordBuffer.resize(start + f.length, ' ');
  PutFixedText(table.RecordBuffer.data() + start, value, f.length);
}

std::string FormatFieldNumber(double value, int width, int decimals) {
  if (width <= 0) return "";
  bool point = decimals > 0 && width - decimals >= 1;
  int places = point ? decimals : 0;
  char buf[400];
  std::string digits;
  if (std::isfinite(value) && std::fabs(value) < 1e300) {
    std::snprintf(buf, sizeof buf, "%.*f", places, std::fabs(value));
    digits = buf;
  } else {
    digits = std::isnan(value) ? "nan" : "inf";
  }
  bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  std::string text = (negative ? "-" : "") + digits;
  if (int(text.size()) > width && digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
    text = (negative ? "-" : "") + digits.substr(1);  // no room for the zero before the point
  }
  if (int(text.size()) > width) {
    text = std::string("%") + (negative ? "-" : "") + digits;
    return text.substr(0, size_t(width));
  }
  return std::string(size_t(width) - text.size(), ' ') + text;
}

void SetFieldNumberAt(TableState& table, int field, double value) {
  const FieldDescriptor& f = table.FieldTable[size_t(field)];
  std::string text = FormatFieldNumber(value, f.length, f.decimals);
  SetFieldTextAt(table, field, text);
}

std::string FieldText(const TableState& table, const std::string& name, bool& not_found) {
  int k = FindField(table, name);
  not_found = k == 0;
  return k == 0 ? std::string() : FieldTextAt(table, k);
}

float FieldNumber(const TableState& table, const std::string& name, bool& not_found) {
  int k = FindField(table, name);
  not_found = k == 0;
  return k == 0 ? 0.0f : float(NumericValue(FieldTextAt(table, k)));
}

void SetFieldText(TableState& table, const std::string& name, std::string& value, bool& not_found) {
  int k = FindField(table, name);
  not_found = k == 0;
  if (k != 0) SetFieldTextAt(table, k, value);
}

void SetFieldNumber(TableState& table, const std::string& name, double value, bool& not_found) {
  int k = FindField(table, name);
  not_found = k == 0;
  if (k != 0) SetFieldNumberAt(table, k, value);
}

std::string DelimitedRecord(const TableState& table) {
  std::string line;
  if (!table.TableOpen) return line;  // the count a failed USE leaves names no fields
  for (int k = 1; k <= table.FieldCount; ++k) {
    const FieldDescriptor& f = table.FieldTable[size_t(k)];
    if (k > 1) line += ',';
    std::string text = FieldTextAt(table, k);
    if (f.type != 'C' && f.type != 'L' && f.type != 'D') {
      double v = double(float(NumericValue(text))) * std::pow(10.0, f.decimals);
      line += NumberText(v, 7);
    } else {
      line += '"' + text + '"';
    }
  }
  return line;
}

}  // namespace vortan
