// The run loop's state: the statement being executed and the error and
// logout traps.
#pragma once

#include <string>

namespace vortan {

struct RunState {
  bool line_execution = true;  // `LineExecution`
  bool pretokenized = false;
  std::string current;            // the statement being executed (typed or built)
  int store_line = -1;            // when it comes from the program store: its number
  bool restart_request = false;   // set by ANSWER
  std::string error_statement;    // `ErrorStatement`
  bool error_trap_armed = false;  // `ErrorTrapArmed`
  std::string logout_statement;   // `LogoutStatement`
  bool logout_trap_armed = false;
  bool handling_error = false;
  long step_limit = -1;  // statements left before the host ends; negative: no limit
};

}  // namespace vortan
