// The one open dBASE III table: its header copy, field table and record
// buffer, and the record and field operations the statements build on.
// Messages are the caller's to print; file faults arrive as RunError.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace vortan {

struct FieldDescriptor {
  std::array<char, 11> name{};  // as stored, NUL padding included
  char type = 'C';
  uint8_t length = 0;
  uint16_t offset = 0;  // first byte in RecordBuffer, counted from 1 (field 1 has 3)
  uint8_t decimals = 0;
};

enum class OpenResult { kOpened = 0, kNotFound = 1, kZeroByte = 2, kNoFields = 3, kNotDbase = 4 };
enum class RecordResult { kOk = 0, kNotOpen = 1, kBadNumber = 2 };

struct TableState {
  static constexpr int kMaxFields = 256;  // FieldTable is 1..kMaxFields; slot 0 unused

  bool TableOpen = false;
  std::array<uint8_t, 32> TableHeader{};
  int FieldCount = 0;  // 1..255 while open
  std::array<FieldDescriptor, kMaxFields + 1> FieldTable{};
  std::string RecordBuffer;  // position p of the record map is RecordBuffer[p - 1]
  int32_t CurrentRecord = 0;
  int32_t RecordCount = 0;  // the header's count when it was last read
  bool MappedNext = false;

  // Fixed when the table is opened: the field table was laid out from them.
  int header_length = 0;
  int record_length = 0;
  std::unique_ptr<File> file;
};

// USE's messages for the codes of OpenTable ("" for kOpened).
const char* OpenMessage(OpenResult code);

// Upper-cases the name, appends ".DBF" when it has no ".", and opens it.
// A table already open is closed first; after a failure none is open.
OpenResult OpenTable(TableState& table, const DriveMap& drives, const std::string& name);
void CloseTable(TableState& table);

// Every record read and write re-reads the header under the table's lock
// and takes RecordCount from it; this does only that, for the statements
// that use the count without reading a record (COUNT, the walks without
// an index). Returns the count.
int32_t RefreshRecordCount(TableState& table);

RecordResult ReadRecord(TableState& table, int32_t n);
// Bulk reading for index builds: records first .. first + count - 1 in one
// read, the header re-read once for the whole run. `bytes` starts with the
// byte before record `first`, so record first + i is the buffer image at
// i * record length. Returns how many records the header's count allowed
// (0 when first is past it); the record buffer is left untouched.
int32_t ReadRecordRun(TableState& table, int32_t first, int32_t count, std::string& bytes);
// Writes the buffer as record n; n below 1 or past the end appends, and n
// becomes the number written. `today` stamps the header.
RecordResult WriteRecord(TableState& table, int32_t& n, const CalendarDate& today);

// Field number 1..FieldCount, or 0 when no field begins with the name.
int FindField(const TableState& table, const std::string& name);
// The stored name without its NUL and blank padding.
std::string FieldName(const FieldDescriptor& field);

std::string FieldText(const TableState& table, const std::string& name, bool& not_found);
float FieldNumber(const TableState& table, const std::string& name, bool& not_found);
// `value` is left holding what was stored when it was cut to the field.
void SetFieldText(TableState& table, const std::string& name, std::string& value, bool& not_found);
void SetFieldNumber(TableState& table, const std::string& name, double value, bool& not_found);
std::string DelimitedRecord(const TableState& table);

// The same by field number (1..FieldCount), for callers that found it already.
std::string FieldTextAt(const TableState& table, int field);
void SetFieldTextAt(TableState& table, int field, std::string& value);
void SetFieldNumberAt(TableState& table, int field, double value);

// The text SetFieldNumber stores for a field of `width` with `decimals`.
std::string FormatFieldNumber(double value, int width, int decimals);

}  // namespace vortan
