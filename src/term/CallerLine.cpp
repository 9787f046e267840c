// The caller's line: every change of the online state happens here.
#include "term/CallerLine.h"

#include "host/Host.h"
#include "platform/Port.h"

namespace vortan {

void OpenPort(Host& host, std::unique_ptr<Port> port) {
  host.line.port = std::move(port);
  host.line.online = OnlineState::kOpen;
  host.files.SetHeld(FileTable::kPortNumber, true);
}

void ClosePort(Host& host) {
  if (host.line.port) host.line.port->Close();
  host.line.port.reset();
  host.line.online = OnlineState::kClosed;
  host.files.SetHeld(FileTable::kPortNumber, false);
}

void SetOnlineState(Host& host, OnlineState state) {
  host.line.online = state;
}

bool PortOpen(const Host& host) {
  return host.line.online != OnlineState::kClosed && host.line.port;
}

bool CallerGone(Host& host) {
  return PortOpen(host) && host.line.online == OnlineState::kCaller && !host.line.port->Carrier();
}

bool CallerKnownGone(Host& host) {
  return PortOpen(host) && host.line.online == OnlineState::kCaller &&
         !host.line.port->KnownCarrier();
}

int PortPending(Host& host) {
  if (!PortOpen(host)) return 0;
  return host.line.port->Pending(0);
}

}  // namespace vortan
