// Hanging up and the alarms. Serving a port arrives with the port layer;
// until then there is never a caller on line and these have nothing to do.
#include "host/Modem.h"

#include "host/Host.h"
#include "platform/Port.h"
#include "term/Keys.h"
#include "term/Output.h"

namespace vortan {

void HangUp(Host& host) {
  if (host.output.online_state == 0 || !host.session_state.direct_rate.empty()) return;
  ClosePort(host);
}

void SoundAlarm(Host& host, const std::string& name) {
  // There is no speaker; a page rings the operator's terminal bell.
  if (name == "PAGE") host.console.Bell();
}

void ReopenPort(Host&) {}

std::string WaitKeyFor(Host& host, double seconds) {
  double end = host.clock.Monotonic() + seconds;
  for (;;) {
    std::string k = ReadKey(host);
    if (!k.empty()) return k;
    if (host.console.InputEnded() && host.output.online_state == 0) return {};
    double left = end - host.clock.Monotonic();
    if (left <= 0) return {};
    int ms = left > 0.05 ? 50 : int(left * 1000) + 1;
    if (host.output.online_state != 0 && host.output.port) {
      if (host.output.port->Pending(ms) > 0) continue;
      host.console.WaitKey(0);
    } else {
      host.console.WaitKey(ms);
    }
  }
}

}  // namespace vortan
