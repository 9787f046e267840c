// Serving a port: the modem dialogue, call answering and rate detection,
// the greeting, hanging up, and the alarms.
#include "host/Modem.h"

#include "host/CallRecord.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/Startup.h"
#include "interp/Interpreter.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Port.h"
#include "platform/PortFactory.h"
#include "platform/StopSignal.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// The modem must have said OK this soon; a node without a call for this
// long starts afresh.
constexpr double kModemAnswerSeconds = 5;
constexpr double kCallWaitSeconds = 3600;

std::unique_ptr<Port> Open(Host& host) {
  try {
    const std::string& text = host.session_state.port_open_string;
    auto port = OpenPortFromText(text, host.env);
    host.modem.call_ends_process =
        LineSpecFor(ParsePortOpenText(text).number, host.env).target == "stdio";
    return port;
  } catch (const RunError&) {
    host.modem.port_failed = true;
    throw;
  }
}

void Send(Host& host, const std::string& text) {
  if (!host.line.port) return;
  host.output.unflushed = true;
  host.line.port->Write(text);
}

// Everything waiting on the port, or nothing.
std::string ReadWaiting(Host& host) {
  if (!host.line.port) return {};
  int n = host.line.port->Pending(0);
  return n > 0 ? host.line.port->Read(n) : std::string();
}

void ShowLocally(Host& host, const std::string& text) {
  OutputTo(host, Side::kLocal, Form::kExpanded, text);
}

void Greet(Host& host) {
  ModemState& m = host.modem;
  ClearScreen(host);
  OutputText(host, SignOnBanner());
  OutputText(host, "][ CORE " + host.env("HOSTNODE") + "  " + host.session_state.port_label +
                       "  BPS:" + NumberText(m.connect_rate, 7) + "\r\n");
  host.session_state.current_speed = std::to_string(m.connect_rate);
  CallStarted(host);
  Pause(host, 2);
  ClearArguments(host);
  ExecuteStatement(host, host.config.connect_command);  // errors reach the handler
  ClearArguments(host);
  RunLoop(host);
}

[[noreturn]] void ServeDirect(Host& host) {
  SessionState& s = host.session_state;
  std::string& text = s.port_open_string;
  const std::string& from = host.config.opening_baud;
  // The search goes on after each replacement: a direct rate equal to the
  // opening rate (or holding it) would otherwise be found again for ever.
  for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;
       at += s.direct_rate.size())
    text.replace(at, from.size(), s.direct_rate);
  host.config.opening_baud = s.direct_rate;
  host.modem.connect_rate = int(NumericValue(s.direct_rate));
  OpenPort(host, Open(host));
  SetOnlineState(host, OnlineState::kCaller);
  Greet(host);
  throw HostExit{0};  // not reached: the run loop does not return
}

std::string InitString(Host& host) {
  std::string name = "init" + std::to_string(host.session_state.port_number);
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (!path.exists) {
    auto f = File::Open(path.host, FileMode::kOutput);
    f->Write("ATS0=1\r\n");
  }
  auto f = File::Open(path.host, FileMode::kInput);
  return f->AtEnd() ? std::string() : f->ReadLine();
}

// Waits for the modem to report a call. Returns the operator key that
// ended the wait (F10, ESC, F1 as "\0D", "\x1b", "\0;"), or "" on a call.
std::string WaitForCall(Host& host) {
  ModemState& m = host.modem;
  double start = host.clock.Monotonic();
  for (;;) {
    MultitaskerYield(host);
    if (StopRequested()) throw HostExit{0};  // nobody on line: nothing to end but the wait
    // Asleep until the modem speaks, the operator types, or the modem's OK
    // or a caller is overdue.
    bool answered = m.responses.find("OK") != std::string::npos;
    WaitForInput(host, start + (answered ? kCallWaitSeconds : kModemAnswerSeconds));
    std::string got = ReadWaiting(host);
    if (!got.empty()) {
      LocalWrite(host, got);
      m.responses += got;
    }
    double waited = host.clock.Monotonic() - start;
    if (waited > kModemAnswerSeconds && m.responses.find("OK") == std::string::npos)
      RaiseError(2, 1201);
    if (waited > kCallWaitSeconds) {
      host.files.CloseAll();
      throw FullRestart{};
    }
    // Keys pressed during the modem's pauses were put aside; they count.
    std::string key = ReadLocalKey(host);
    bool extended = key.empty() && host.input.pending_scan >= 0;
    if (extended) key = ReadLocalKey(host);
    if (extended && key == "D") return std::string("\0D", 2);  // F10
    if (extended && key == ";") return std::string("\0;", 2);  // F1
    if (!extended && key == "\x1b") return key;
    if (m.responses.size() > 100) RaiseError(2, 1202);
    if (m.responses.find("NO") != std::string::npos) RaiseError(99, 1203);
    if (m.responses.find("NN") != std::string::npos) return {};
  }
}

}  // namespace

void ServePort(Host& host) {
  SessionState& s = host.session_state;
  ModemState& m = host.modem;
  if (!s.direct_rate.empty()) ServeDirect(host);
  host.files.CloseAll();
  std::string init = InitString(host);
  OutputText(host, "INITIALIZING " + s.port_open_string + "\r\n");
  OutputText(host, "REQUESTING MODEM FOR RESET\r\n");
  OpenPort(host, Open(host));
  Send(host, "\r");
  SoundAlarm(host, "PHASERS");
  Pause(host, 0.5);
  std::string early = ReadWaiting(host);
  bool already_on_line = early.find("\x04\x04") != std::string::npos;
  if (!already_on_line) {
    Pause(host, 1.5);
    Send(host, "+");
    Pause(host, 0.25);
    Send(host, "+");
    Pause(host, 0.25);
    Send(host, "+");
    Pause(host, 1.5);
    Send(host, "ATZ\r");
    ShowLocally(host, "Press ESC to exit to DOS or F10 for command line\r\n\r\n");
    ShowLocally(host, "Waiting for RING...");
    NodeWaiting(host);
    Pause(host, 1);
    Send(host, init + "\r");
    Pause(host, 1);
    std::string key = WaitForCall(host);
    if (key == std::string("\0D", 2)) {
      Send(host, "ATH0M0S0=0\r\n");
      ClosePort(host);
      host.program.running = false;
      RunLoop(host);
    }
    if (key == "\x1b") {
      Send(host, "ATH0M0S0=0\r\n");
      throw HostExit{0};
    }
    if (key == std::string("\0;", 2)) throw Recycle{};
    // A caller: let the modem finish its report, then find the rate.
    Pause(host, 2);
    std::string more = ReadWaiting(host);
    m.responses += more;
    ShowLocally(host, more);
    Pause(host, 1);
    m.connect_rate = int(NumericValue(host.config.opening_baud));
    if (m.connect_rate < 9600) {
      for (const char* rate : {"9600", "4800", "2400", "1200"}) {
        if (m.responses.find(rate) == std::string::npos) continue;
        m.connect_rate = int(NumericValue(rate));
        ReplaceRateField(s.port_open_string, rate);
        if (!host.line.port->Reopen(s.port_open_string)) {
          ClosePort(host);
          OpenPort(host, Open(host));
        }
      }
    }
    SetOnlineState(host, OnlineState::kCaller);
  } else {
    m.connect_rate = int(NumericValue(host.config.opening_baud));
    SetOnlineState(host, OnlineState::kCaller);
  }
  Pause(host, 2);
  ReadWaiting(host);
  Greet(host);
  throw HostExit{0};
}

void ReplaceRateField(std::string& open_text, const std::string& rate) {
  if (open_text.size() < 5) return;
  size_t comma = open_text.find(',', 5);
  open_text.replace(5, comma == std::string::npos ? std::string::npos : comma - 5, rate);
}

void HangUp(Host& host) {
  if (!PortOpen(host) || !host.session_state.direct_rate.empty()) return;
  Pause(host, 2);
  Send(host, "+");
  Send(host, "+");
  Send(host, "+");
  Pause(host, 2);
  Send(host, "ATH\r\n");
  ClosePort(host);
}

void SoundAlarm(Host& host, const std::string& name) {
  // There is no speaker; a page rings the operator's terminal bell.
  if (name == "PAGE") host.console.Bell();
}

void ReopenPort(Host& host) {
  if (!host.line.port) return;
  OnlineState state = host.line.online;
  host.line.port->Close();
  if (!host.line.port->Reopen(host.session_state.port_open_string)) {
    ClosePort(host);
    OpenPort(host, Open(host));
  }
  SetOnlineState(host, state);
}

}  // namespace vortan
