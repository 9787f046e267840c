// Key reading, the line input with its editing keys, the one wait for
// input, the timed key wait and the pause. Keys come from the port while
// one is open and from the local keyboard; both are read without waiting,
// and waits block in one poll of the platform until input or their next
// deadline.
#include "term/Keys.h"

#include <algorithm>
#include <string_view>

#include "host/Host.h"
#include "host/Shutdown.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Error.h"
#include "platform/Poll.h"
#include "platform/Port.h"
#include "platform/StopSignal.h"
#include "term/CallerLine.h"
#include "term/IdleTimers.h"
#include "term/Output.h"

namespace vortan {

namespace {

// A blank typed after this many characters ends the line.
constexpr size_t kAutoLineEnd = 65;

double Now(Host& host) {
  return host.clock.Monotonic();
}

bool DeliverMessages(Host& host) {
  return host.input.deliver_messages && host.input.deliver_messages(host);
}

// Waits for the next key of a line input, running its idle timers after
// every look, the look that brings a key included.
std::string NextLineKey(Host& host, IdleTimers& timers, const std::string& line) {
  for (;;) {
    std::string key = ReadKey(host);
    // Messages wait while the caller has begun a line.
    timers.Run(line.empty());
    if (!key.empty()) return key;
    timers.Wait(line.empty());
  }
}

// Whether the line contains "++" or the modem's "NO CARRIER". Asked after
// every key: no earlier state of the line held either (the call would have
// ended), and only an appended character can make one, so the new one ends
// the line. Looking at the end alone keeps each key's work the same however
// long the line grows.
bool EndsWithSessionEnd(const std::string& line) {
  auto ends_with = [&](std::string_view tail) {
    return line.size() >= tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  return ends_with("++") || ends_with("NO CARRIER");
}

bool StartsWithGo(const std::string& line) {
  return line.size() >= 3 && (line[0] == 'G' || line[0] == 'g') &&
         (line[1] == 'O' || line[1] == 'o') && line[2] == ' ';
}

std::string FinishLine(Host& host, std::string line) {
  if (line.size() > 3) host.input.recall_line = line;
  if (!line.empty() && line[0] == '/' && host.session_state.privilege_level != 0) {
    std::string statement = line.substr(1);
    line.clear();
    ExecuteStatement(host, std::move(statement));
  } else if (StartsWithGo(line)) {
    std::string name = line.substr(3);
    line.clear();
    std::string statement = LookupVariable(host, "$$" + name + "$$");
    if (!statement.empty()) ExecuteStatement(host, std::move(statement));
  }
  return line;
}

// A cursor key arrives from a caller's terminal as ESC [ A, B, C or D in
// one piece. When the bytes after an ESC are already waiting at the port
// they are read here: a cursor key is dropped whole, anything else goes
// back to `ahead` as the keys that follow the Esc.
bool CursorKeyFollows(Host& host, std::string& ahead) {
  if (!PortOpen(host) || PortPending(host) <= 0) return false;
  std::string next = ReadKey(host);
  if (next == "[" && PortPending(host) > 0) {
    std::string last = ReadKey(host);
    if (last.size() == 1 && last[0] >= 'A' && last[0] <= 'D') return true;
    next += last;
  }
  ahead += next;
  return false;
}

}  // namespace

std::string ReadLocalKey(Host& host) {
  InputState& in = host.input;
  if (in.pending_scan >= 0) {
    char scan = char(in.pending_scan);
    in.pending_scan = -1;
    return std::string(1, scan);
  }
  std::string key;
  if (!in.type_ahead.empty()) {
    key = std::move(in.type_ahead.front());
    in.type_ahead.pop_front();
  } else if (host.console.WaitKey(0)) {
    key = host.console.ReadKey();
  }
  if (key.size() >= 2 && key[0] == '\0') {
    // The NUL prefix reads as nothing; the scan code is the next key.
    in.pending_scan = static_cast<unsigned char>(key[1]);
    return {};
  }
  if (key.size() > 1) key.resize(1);
  return key;
}

std::string ReadKey(Host& host) {
  CheckStopRequest(host);
  std::string key;
  bool from_caller = false;
  if (PortOpen(host)) {
    // Once the layer knows the caller is gone, the key read ends the call
    // as the line input's carrier check would, before it takes a byte:
    // what waits at the port now is the modem talking, not the caller.
    if (CallerGone(host)) RaiseError(1, 5205);
    bool waiting = PortPending(host) > 0;
    // A line may learn of the loss only on looking for input; then what
    // waits is the modem's report of it, not a key.
    if (CallerGone(host)) RaiseError(1, 5201);
    if (waiting && !host.line.held_keys.empty()) {
      key = host.line.held_keys.substr(0, 1);
      host.line.held_keys.erase(0, 1);
    } else if (waiting) {
      key = host.line.port->Read(1);
    }
    from_caller = !key.empty();
  }
  if (key.empty()) key = ReadLocalKey(host);
  if (key.empty()) return key;
  unsigned char c = static_cast<unsigned char>(key[0]);
  // A UTF-8 line hands over characters already decoded (ë, ü, ½); on any
  // other line the high bit is parity, and 128 itself stays.
  bool decoded = from_caller && host.line.port->Utf8();
  if (c > 128 && !decoded) c -= 128;
  if (from_caller && c == 127) c = 8;  // most terminals send DEL for Backspace
  if (c == 3) RaiseError(1, 5202);
  return std::string(1, char(c));
}

bool KeyWaiting(Host& host) {
  if (PortPending(host) > 0) return true;
  const InputState& in = host.input;
  return in.pending_scan >= 0 || !in.type_ahead.empty() || host.console.WaitKey(0);
}

void WaitForInput(Host& host, double deadline) {
  // Whoever is waited for sees everything written before: a typed key's
  // echo goes out here, not with the next statement.
  FlushOutput(host);
  const InputState& in = host.input;
  if (in.pending_scan >= 0 || !in.type_ahead.empty()) return;
  double left = deadline - Now(host);
  int timeout = deadline == kNoDeadline ? -1 : TimeoutMs(left);
  int port_fd = -1;
  if (PortOpen(host)) {
    Port& port = *host.line.port;
    // Looking at the line runs its own timers and takes in what it has;
    // a caller gone has nothing more to wait for. Each look can learn what
    // the other asks: the carrier check may take in input, which would wake
    // no descriptor, and the count may find the input ended, after which
    // the line has no descriptor to wake the wait. So both look twice.
    for (int look = 0; look < 2; ++look)
      if (CallerGone(host) || port.Pending(0) > 0) return;
    port_fd = port.PollFd();
    timeout = SoonerTimeout(timeout, port.NextTimerMs());
    // A served port keeps the wait blocking even when the keyboard is gone.
  } else if (host.console.InputEnded()) {
    throw InputEnded{};
  }
  host.console.WaitInput(port_fd, timeout);
}

std::string WaitKey(Host& host) {
  return WaitKeyUnder(host, kKeyWaitRules);
}

std::string WaitKeyFor(Host& host, double seconds) {
  double end = host.clock.Monotonic() + seconds;
  try {
    for (;;) {
      // A caller who is gone answers nothing; the call ends without the wait.
      if (CallerGone(host)) return {};
      std::string k = ReadKey(host);
      if (!k.empty() || host.clock.Monotonic() >= end || StopRequested()) return k;
      WaitForInput(host, end);
    }
  } catch (const InputEnded&) {
    // No key will come. A local host is about to end anyway; a serving host
    // still takes its time, or a node without a keyboard would restart as
    // fast as the processor allows.
    if (host.command_line.compare(0, 3, "COM") != 0) return {};
    FlushOutput(host);
    for (double left; (left = end - host.clock.Monotonic()) > 0;)
      host.clock.Sleep(int(left * 1000) + 1);
    return {};
  }
}

std::string ReadLine(Host& host) {
  InputState& in = host.input;
  if (in.olm_polling) DeliverMessages(host);
  std::string line;
  std::string ahead;  // keys read past an ESC, taken before any new key
  IdleTimers timers(host, kLineInputRules);
  for (;;) {
    timers.Restart();
    unsigned char c;
    if (ahead.empty()) {
      c = static_cast<unsigned char>(NextLineKey(host, timers, line)[0]);
    } else {
      c = static_cast<unsigned char>(ahead[0]);
      ahead.erase(0, 1);
    }
    if (c == ' ' && line.size() > kAutoLineEnd) c = '\r';
    bool finished = false;
    switch (c) {
      case 12:
        // ESC@, a form feed and ESCA, as "PROMPT '^P@chr(12)^p'" sends
        // them, without touching the argument list of the statement
        // that is reading.
        OutputText(host, "^P@chr(12)^p");
        break;
      case 9:
        if (in.recall_line.size() > line.size()) {
          char recalled = in.recall_line[line.size()];
          line.push_back(recalled);
          OutputText(host, std::string(1, recalled));
        }
        break;
      case 13:
        if (in.swallow_enter) {
          in.swallow_enter = false;
        } else {
          OutputText(host, "\r\n");
          finished = true;
        }
        break;
      case 16:
        OutputText(host, "\x1bP");
        in.swallow_enter = true;
        break;
      case 8:
        if (!line.empty()) {
          line.pop_back();
          OutputText(host, "\b \b");
        }
        break;
      case 27:
        if (CursorKeyFollows(host, ahead)) break;
        [[fallthrough]];
      case 21: {
        std::string erase;
        erase.reserve(line.size() * 3);
        for (size_t i = 0; i < line.size(); ++i) erase += "\b \b";
        OutputText(host, erase);
        line.clear();
        break;
      }
      case 7:
        in.go_prompt = true;
        if (in.go_prompt_hook) {
          in.go_prompt_hook(host);
        } else {
          in.go_prompt = false;
        }
        break;
      case 4:
        host.output.terminal_mode = host.output.terminal_mode == 0 ? -1 : 0;
        break;
      default:
        if (c > 31) {
          line.push_back(char(c));
          OutputText(host, std::string(1, char(c)));
        }
        break;
    }
    if (finished) break;
    if (in.go_prompt) {
      in.go_prompt = false;
      host.session_state.transfer = true;
      break;
    }
    if (EndsWithSessionEnd(line)) RaiseError(1, 5204);
  }
  // The typed line is the caller's: what a statement makes of it carries
  // the mark (text/TextMarks.h).
  std::string typed = FinishLine(host, std::move(line));
  NoteCallerText(host, typed);
  return typed;
}

void Pause(Host& host, double seconds) {
  FlushOutput(host);
  InputState& in = host.input;
  double end = Now(host) + seconds;
  for (;;) {
    double left = end - Now(host);
    if (left <= 0) return;
    // Keys typed meanwhile move aside, so the keyboard wait blocks again.
    while (in.type_ahead.size() < InputState::kTypeAheadMax && host.console.WaitKey(0))
      in.type_ahead.push_back(host.console.ReadKey());
    // A pause reads nothing from the line, but the line's own timers (a
    // modem's rings and escape guard) run, and its news is taken in, when
    // it is looked at.
    Port* port = PortOpen(host) ? host.line.port.get() : nullptr;
    if (port) port->Pending(0);
    int timeout = TimeoutMs(left);
    int port_fd = -1;
    if (port) {
      port_fd = port->PollFd();
      timeout = SoonerTimeout(timeout, port->NextTimerMs());
    }
    if (in.type_ahead.size() < InputState::kTypeAheadMax) {
      host.console.WaitInput(port_fd, timeout);
    } else {
      host.clock.Sleep(timeout);  // the keys put aside are full: nothing to wait on
    }
  }
}

int LocalCursorRow(Host& host) {
  return host.console.CursorRow();
}
int LocalCursorColumn(Host& host) {
  return host.console.CursorColumn();
}

}  // namespace vortan
