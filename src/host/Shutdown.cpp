// The check for a stop request, made before each statement and each key read.
#include "host/Shutdown.h"

#include <string>

#include "host/Host.h"
#include "platform/Error.h"
#include "platform/StopSignal.h"
#include "term/Output.h"

namespace vortan {

void CheckStopRequest(Host& host) {
  // The error handler finishes first (its question gives up at once, see
  // WaitKeyFor in term/Keys): an error raised inside it would end the host by error.
  if (!StopRequested() || host.run.handling_error) return;
  if (TakeStopNotice()) OutputText(host, std::string("\r\n\r\n") + kStopNotice + "\r\n");
  RaiseError(1, 1303);  // kStopSite, which the caller log names "shutdown"
}

}  // namespace vortan
