// A door program for a caller whose line carries telnet: the program sees
// and sends plain bytes on a socket pair, and the host relays between it and
// the caller, the line's own telnet layer doubling IAC on the way out and
// taking telnet commands out on the way in.
#pragma once

#include "platform/Port.h"
#include "platform/Process.h"

namespace vortan {

// Runs the command with one end of a socket pair as its standard input and
// output, in a process group of its own, relaying until it ends; the rest
// of its group is ended then. When the caller hangs up meanwhile the group
// gets SIGHUP, as a modem's hang-up would send, and SIGKILL once it has had
// `kHangUpGraceMs` to go. Returns what RunProcess returns.
int RunRelayedProcess(const ProcessRequest& request, Port& port);

}  // namespace vortan
