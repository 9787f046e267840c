// What the host keeps of the call in progress for the caller log.
#pragma once

#include <string>

namespace vortan {

struct CallRecordState {
  bool in_call = false;
  std::string started;         // "YYYY-MM-DD HH:MM:SS"
  double start_monotonic = 0;  // for the duration
  int end_code = 0;            // the first cause, kept while ONLOGOUT runs
  int end_site = 0;
};

}  // namespace vortan
