// The operations of the caller's line (term/CallerLineState.h): opening and
// closing the port, the one writer of the online state, the carrier, and
// reading what the caller sent. Writing to a side is the output path's.
#pragma once

#include <memory>
#include <string>

#include "platform/Port.h"
#include "term/CallerLineState.h"

namespace vortan {

struct Host;

// Holds file number 5 while the port is open; the line is then open with
// no caller (`OnlineState::kOpen`) until the modem code says otherwise.
void OpenPort(Host& host, std::unique_ptr<Port> port);
void ClosePort(Host& host);
void SetOnlineState(Host& host, OnlineState state);
// True while a port is open, caller or not.
bool PortOpen(const Host& host);
// True once the line of a caller on line is known to be gone: the next
// `ReadKey` ends the call.
bool CallerGone(Host& host);
// The same from what the line has already learned, without looking at it.
bool CallerKnownGone(Host& host);
// Bytes waiting to be read as the caller's keys: held ones and the port's.
int PortPending(Host& host);
// Takes every byte waiting at the port into the held keys, which the key
// reads take first: what arrives after this is told apart from them.
void HoldWaitingKeys(Host& host);

}  // namespace vortan
