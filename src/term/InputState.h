// What the line input keeps between keys: the recall line, the type-ahead,
// paging, and the hooks into subsystems built elsewhere.
#pragma once

#include <deque>
#include <string>

namespace vortan {

struct Host;

// A call the line input makes into a subsystem built elsewhere.
using InputHook = void (*)(Host&);
// `DeliverMessages`: shows and deletes the caller's waiting on-line
// messages; true when it showed any.
using MessageHook = bool (*)(Host&);

struct InputState {
  std::string recall_line;     // the last finished line longer than 3 characters
  bool swallow_enter = false;  // set by Ctrl-P, cleared by the next Enter
  bool go_prompt = false;      // the GO-prompt flag
  bool olm_polling = false;    // `OlmPolling`: deliver on-line messages (OLM)

  // The local extended key arrives as two reads: the scan code of a key
  // whose NUL prefix was the last read waits here (-1 when none).
  int pending_scan = -1;
  // Local keys taken from the console during a pause, so that the pause
  // can block while the operator types ahead; they are read first.
  std::deque<std::string> type_ahead;
  static constexpr size_t kTypeAheadMax = 4096;

  // `TYPE` and `DISPLAY` paging: `PageLength` (0 never pauses) and
  // `TypeStopped` (ENDTYPE).
  int page_length = 0;
  bool type_stopped = false;

  // The inactivity prompt (`SessionCheck`): returns when the caller
  // answers, otherwise raises error 1. Null: past the session deadline the
  // call ends with error 1, otherwise the input simply goes on waiting.
  InputHook session_check = nullptr;
  // Shows waiting on-line messages. Only a delivery that showed something
  // restarts the idle timers, so polling never keeps an idle caller on
  // line. Null: there are none to show.
  MessageHook deliver_messages = nullptr;
  // `GoPrompt`: asks for a GO name and runs it; leaves `go_prompt` set
  // when a GO target ran and clears it otherwise. Null: nothing runs and
  // the flag is cleared, so the line input goes on.
  InputHook go_prompt_hook = nullptr;
};

}  // namespace vortan
