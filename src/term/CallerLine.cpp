// The caller's line: every change of the online state happens here.
#include "term/CallerLine.h"

#include "host/Host.h"
#include "platform/Port.h"

namespace vortan {

void OpenPort(Host& host, std::unique_ptr<Port> port) {
  host.line.port = std::move(port);
  host.line.held_keys.clear();
  host.line.online = OnlineState::kOpen;
  host.files.SetHeld(FileTable::kPortNumber, true);
}

void ClosePort(Host& host) {
  if (host.line.port) host.line.port->Close();
  host.line.port.reset();
  host.line.held_keys.clear();
  host.line.online = OnlineState::kClosed;
  host.files.SetHeld(FileTable::kPortNumber, false);
}

void SetOnlineState(Host& host, OnlineState state) {
  // A new call or a hang-up: keys typed in an earlier call are not this one's.
  if (state != host.line.online) host.line.held_keys.clear();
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
  int held = static_cast<int>(host.line.held_keys.size());
  return held + host.line.port->Pending(0);
}

void HoldWaitingKeys(Host& host) {
  if (!PortOpen(host)) return;
  int waiting = host.line.port->Pending(0);
  if (waiting > 0) host.line.held_keys += host.line.port->Read(waiting);
}

}  // namespace vortan
