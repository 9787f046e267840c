// Key reading and the line input.
#include "term/Keys.h"

#include "host/Errors.h"
#include "host/Host.h"
#include "platform/Port.h"
#include "term/Output.h"

namespace vortan {

namespace {
constexpr int kPollMs = 20;
}

std::string ReadKey(Host& host) {
  if (host.output.online_state != 0 && host.output.port) {
    std::string c = ReadPortChar(host);
    if (!c.empty()) return c;
  }
  if (host.console.WaitKey(0)) return host.console.ReadKey();
  return {};
}

bool KeyWaiting(Host& host) {
  if (PortPending(host) > 0) return true;
  return host.console.WaitKey(0);
}

std::string WaitKey(Host& host) {
  for (;;) {
    std::string k = ReadKey(host);
    if (!k.empty()) return k;
    if (host.console.InputEnded() && host.output.online_state == 0) throw InputEnded{};
    if (host.output.online_state != 0 && host.output.port) {
      if (host.output.port->Pending(kPollMs) > 0) continue;
    } else {
      host.console.WaitKey(kPollMs);
    }
  }
}

std::string ReadLine(Host& host) {
  std::string line;
  for (;;) {
    std::string k = WaitKey(host);
    if (k.size() != 1) continue;  // extended keys do nothing here
    char c = k[0];
    if (c == '\r') {
      OutputText(host, "\r\n");
      return line;
    }
    if (c == '\n') continue;
    if (c == 3) RaiseError(1, 5201);
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        OutputText(host, "\b \b");
      }
      continue;
    }
    line.push_back(c);
    OutputText(host, std::string(1, c));
  }
}

}  // namespace vortan
