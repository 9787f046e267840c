// Screen formats: the default layout built from the open table, format
// files read and written, and the designer that places fields on the
// local screen (FORMAT, CREATEF).
#pragma once

#include <string>

#include "term/ScreenFieldsState.h"

namespace vortan {

struct Host;
struct TableState;

constexpr size_t kFormatRecord = 30;

// One format-file record and back (layout at the top of ScreenFormats.cpp).
ScreenField DecodeScreenField(const char* record);
std::string EncodeScreenField(const ScreenField& field);

// Fills the table with the contents of a format file: one entry per whole
// record from entry 1, and an empty entry after the last. Returns the
// number of entries read; none leaves the table as it was. Raises 9 when
// the file holds more entries than the table.
int LoadFormat(ScreenFieldTable& table, const std::string& bytes);

// The default layout: the table's fields in two columns of 19, labels
// aligned on their ":". Nothing changes when no table is open.
void BuildDefaultLayout(ScreenFieldTable& form, const TableState& table);

// The positioning tool of the designer: moves `text` over the local screen
// with the cursor keys from (row, column); row 0 when aborted.
void PositionField(Host& host, int& row, int& column, const std::string& text);

}  // namespace vortan
