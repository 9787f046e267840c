// The caller's line seen from the host: serving a port, hanging up, alarms
// and giving up the processor while waiting.
#pragma once

#include <string>

namespace vortan {

struct Host;

void HangUp(Host& host);
void SoundAlarm(Host& host, const std::string& name);
// Closes and reopens the port from `PortOpenString`, so that a report
// still reaches the caller.
void ReopenPort(Host& host);
// Waits up to `seconds` for one key from either keyboard; empty on timeout.
std::string WaitKeyFor(Host& host, double seconds);

}  // namespace vortan
