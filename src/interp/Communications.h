// The CONNECT connection (file number 6): the state CONNECT, DISCON and
// SEND keep across programs, and the run loop's look at what it received.
#pragma once

#include <string>

#include "interp/CommunicationsState.h"
#include "platform/Port.h"

namespace vortan {

struct Host;

// Shows what waits on the CONNECT device on the local screen only.
void ShowConnectInput(Host& host);
// DISCON: closes file number 6.
void CloseConnection(Host& host);

}  // namespace vortan
