// What the rest of the host reads of the database: the found flag of the
// last FIND and the open table's record count and current record.
#pragma once

namespace vortan {

struct DatabaseView {
  bool found = false;  // set by FIND, read by @FOUND
  bool table_open = false;
  long record_count = 0;   // from the open table's header
  long record_number = 0;  // the current record
};

}  // namespace vortan
