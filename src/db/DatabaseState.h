// The database as the host holds it: the one open table, the one B-tree
// index engine, and the index the statements keep current over the table.
#pragma once

#include <cstdint>
#include <string>

#include "db/BtreeIndex.h"
#include "db/DbfTable.h"
#include "db/SortedKeys.h"
#include "platform/ByteLayout.h"
#include "term/Output.h"

namespace vortan {

struct Host;

struct DatabaseState {
  DatabaseState() = default;
  DatabaseState(const DatabaseState&) = delete;
  DatabaseState& operator=(const DatabaseState&) = delete;
  // The index header and pending blocks reach the file when the host ends.
  ~DatabaseState();

  TableState table;
  IndexState index;
  std::string IndexName;   // the index file in use, empty when none
  std::string IndexField;  // the field it orders, upper-cased as given

  // The open IX files, REST and the OFIND position.
  SortedKeysState sorted_keys;
};

// Copies the table's counters and flags into `Host::database`, which the
// at-functions read; every statement that moves the table calls it.
void SyncDatabaseView(Host& host);

// The hooks of Host::field_lookup and Host::field_assign: plain names that
// are field names of the open table reach its current record.
bool TableFieldLookup(Host& host, const std::string& name, std::string& value);
bool TableFieldAssign(Host& host, const std::string& name, const std::string& value);

// A database message line, as every table and index statement shows one.
inline void DatabaseMessage(Host& host, const char* text) {
  OutputText(host, std::string(text) + "\r\n");
}

// The index data of a record: its number, 4 bytes little-endian.
inline std::string RecordData(int32_t n) {
  std::string d(4, '\0');
  PutInt32(d.data(), n);
  return d;
}

}  // namespace vortan
