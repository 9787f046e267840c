// The caller's line seen from the host: serving a port (reset the modem,
// wait for a call, answer, greet), hanging up and the alarms.
#pragma once

#include <string>

#include "host/ModemState.h"

namespace vortan {

struct Host;

// Serves the port named by the command tail; continues in the run loop.
[[noreturn]] void ServePort(Host& host);
void HangUp(Host& host);
// Puts `rate` in place of the rate field of a port open text (the text
// between "COMn:" and the first comma), whatever its length.
void ReplaceRateField(std::string& open_text, const std::string& rate);
void SoundAlarm(Host& host, const std::string& name);
// Closes and reopens the port from `PortOpenString`, keeping the caller, so
// that a report still reaches them.
void ReopenPort(Host& host);
// Every wait blocks in poll, so there is nothing to give up here.
inline void MultitaskerYield(Host&) {}

}  // namespace vortan
