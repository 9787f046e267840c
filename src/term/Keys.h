// Keys and lines from the caller and the operator: `ReadKey`,
// `KeyWaiting`, `WaitKey` and `ReadLine`. Every wait blocks in the
// platform's poll; none spins.
#pragma once

#include <string>

namespace vortan {

struct Host;

// State of the key and line input (timers, recall buffer, ...).
struct InputState {
  std::string last_line;  // recalled by Tab
};

// One key from the port or the local keyboard, or the empty text.
std::string ReadKey(Host& host);
bool KeyWaiting(Host& host);
// Waits for one key and returns it.
std::string WaitKey(Host& host);
// Reads one line with echo and editing; the line end is not included.
std::string ReadLine(Host& host);

// Piped input has ended and no port is served: the host ends with status 0.
struct InputEnded {};

}  // namespace vortan
