// Communications and session statements: the port and its parameters,
// switching to another port, the CONNECT connection, ending the session,
// the time limit, privileged input, and the OLM statement over the
// on-line messages (term/OnlineMessages.h), and file transfers with the
// caller (platform/Xmodem.h).
#include "interp/Communications.h"

#include <string_view>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/SessionLimits.h"
#include "host/Shutdown.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "platform/Clock.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PortFactory.h"
#include "platform/StopSignal.h"
#include "platform/Xmodem.h"
#include "term/CallerLine.h"
#include "term/OnlineMessages.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

// Error sites 3800-3899.

namespace {

constexpr const char* kPortList = "COM1: COM2: COM3: COM4:";
constexpr const char* kConfigFile = "VORTAN.CFG";

bool IsPortName(const std::string& upper) {
  return upper.size() >= 5 && upper.compare(0, 3, "COM") == 0 && upper[3] >= '1' &&
         upper[3] <= '4' && upper[4] == ':';
}

// A file already gone is as good as deleted.
void RemoveFile(const std::string& host_path, int site) {
  if (int err = DeleteFileIfPresent(host_path)) ThrowSystemError(err, site);
}

// The caller's line as the transfer protocol sees it: bytes go out at once,
// and a byte is waited for on the port until its time is up on the host's
// clock.
class CallerTransferLine final : public TransferLine {
 public:
  CallerTransferLine(Port& port, Clock& clock) : port_(port), clock_(clock) {}

  void Send(std::string_view bytes) override {
    port_.Write(bytes);
    port_.Flush();
  }

  int Receive(int timeout_ms) override {
    if (at_ == buffer_.size()) {
      double deadline = clock_.Monotonic() + timeout_ms / 1000.0;
      int waiting = 0;
      for (;;) {
        double left = (deadline - clock_.Monotonic()) * 1000;
        waiting = port_.Pending(left > 0 ? int(left) + 1 : 0);
        if (waiting > 0) break;
        if (!port_.Carrier()) return kGone;
        // A host asked to stop ends the transfer now, not after the
        // protocol's minute of waiting: as a dropped line to the protocol.
        if (StopRequested()) {
          stopped_ = true;
          return kGone;
        }
        if (clock_.Monotonic() >= deadline) return kTimedOut;
      }
      buffer_ = port_.Read(waiting);
      at_ = 0;
      if (buffer_.empty()) return port_.Carrier() ? kTimedOut : kGone;
    }
    return (unsigned char)buffer_[at_++];
  }

  double Now() override { return clock_.Monotonic(); }

  // True when the transfer ended because the host was asked to stop.
  bool stopped() const { return stopped_; }

  // What the caller's program still sends after a failed transfer (more
  // calls for a block, the rest of one) would otherwise be read as keys:
  // dropped until the line is quiet for a second, for three at most.
  void Drain() {
    buffer_.clear();
    at_ = 0;
    double until = clock_.Monotonic() + 3;
    while (port_.Carrier() && clock_.Monotonic() < until) {
      int waiting = port_.Pending(1000);
      if (waiting <= 0) return;
      port_.Read(waiting);
    }
  }

 private:
  Port& port_;
  Clock& clock_;
  std::string buffer_;
  size_t at_ = 0;
  bool stopped_ = false;
};

// Whether the word after XMODEM on the line is the keyword IN. IN is a
// filler keyword: it pushes nothing, so the direction cannot be read from
// the argument list as every other direction word is.
bool DirectionIsInKeyword(const Host& host) {
  const LineState* state = host.interp.line;
  if (!state) return false;
  std::string_view text = state->text;
  size_t at = state->end;
  if (at < text.size() && text[at] == ' ') ++at;
  size_t blank = text.find(' ', at);
  if (blank == std::string_view::npos) return false;
  std::string_view next = text.substr(blank + 1);
  next = next.substr(0, next.find(' '));
  return next == std::string(1, kKeywordMark) + std::to_string(KeywordIndex("IN"));
}

// Runs one transfer with the caller; false when it failed or there was no
// caller to transfer with.
bool Transfer(Host& host, const std::string& name, bool receive) {
  FlushOutput(host);
  if (!PortOpen(host) || host.line.online != OnlineState::kCaller) return false;
  std::string path = host.drives.ResolveForFile(name).host;
  Port& port = *host.line.port;
  CallerTransferLine line(port, host.clock);
  port.SetTransparent(true);
  TransferResult result = receive ? XmodemReceiveFile(line, path) : XmodemSendFile(line, path);
  if (line.stopped()) XmodemCancel(line);  // the caller's program stops asking
  if (result.end != TransferEnd::kDone && result.end != TransferEnd::kGone) line.Drain();
  port.SetTransparent(false);
  if (line.stopped()) CheckStopRequest(host);  // the stop's notice ends the call
  if (result.end == TransferEnd::kGone) {
    // The caller is gone: the call ends here, as the line input ends it.
    OutputText(host, "Transfer unsuccessful\r\n");
    RaiseError(1, 3806);
  }
  return result.end == TransferEnd::kDone;
}

}  // namespace

void ShowConnectInput(Host& host) {
  ConnectState& c = host.connect;
  if (!c.active || !c.port) return;  // a disk file receives nothing
  int waiting = c.port->Pending(0);
  if (waiting > 0) LocalWrite(host, c.port->Read(waiting));
}

void CloseConnection(Host& host) {
  host.connect.port.reset();
  host.files.Close(FileTable::kConnectNumber);
  host.files.SetHeld(FileTable::kConnectNumber, false);
  host.connect.active = false;
}

void StatementLogout(Host&) {
  RaiseError(1, 3801);
}

void StatementPort(Host& host) {
  PushArgument(host, std::to_string(host.session_state.port_number));
}

void StatementBaud(Host& host) {
  const std::string& direct = host.session_state.direct_rate;
  PushArgument(host, direct.empty() ? host.config.opening_baud : direct);
}

void StatementParm(Host& host) {
  PushArgument(host, host.session_state.port_open_string);
}

void StatementAnswer(Host& host) {
  std::string port = UpperText(FetchArgument(host));
  host.command_line = port;
  if (std::string_view(kPortList).find(port) == std::string_view::npos) RaiseError(57, 3803);
  host.run.restart_request = true;
}

void StatementConfig(Host& host) {
  host.files.CloseAll();
  CloseConnection(host);
  ResolvedPath path = host.drives.ResolveForFile(kConfigFile);
  // The binary open creates a missing file, so the delete always has one.
  File::Open(path.host, FileMode::kBinary);
  RemoveFile(path.host, 3804);
  throw FullRestart{};
}

void StatementConnect(Host& host) {
  std::string name = FetchArgument(host);
  CloseConnection(host);
  std::string upper = UpperText(name);
  if (IsPortName(upper)) {
    host.connect.port = OpenPortFromText(upper, host.env);
  } else {
    ResolvedPath path = host.drives.ResolveForFile(name);
    host.files.Put(FileTable::kConnectNumber, File::Open(path.host, FileMode::kRandom, 128));
  }
  host.files.SetHeld(FileTable::kConnectNumber, true);
  host.connect.active = true;
}

void StatementDiscon(Host& host) {
  CloseConnection(host);
}

void StatementSend(Host& host) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += FetchArgument(host);
  for (char& c : text)
    if (c == ';') c = '\r';
  ConnectState& c = host.connect;
  if (!c.active || text.empty()) return;
  if (c.port) {
    c.port->Write(text);
  } else if (File* file = host.files.Get(FileTable::kConnectNumber)) {
    file->Append(text);
  }
}

void StatementXmodem(Host& host) {
  std::string direction;
  if (DirectionIsInKeyword(host)) {
    direction = "IN";
  } else {
    direction = ArgumentsLeft(host) ? UpperText(NextArgumentWord(host)) : std::string();
    FetchArgument(host);
  }
  std::string name = FetchArgument(host);
  bool done;
  if (direction == "IN") {
    done = Transfer(host, name, true);
  } else if (direction == "OUT") {
    done = Transfer(host, name, false);
  } else {
    return;
  }
  OutputText(host, done ? "Transfer successful\r\n" : "Transfer unsuccessful\r\n");
}

void StatementTimeout(Host& host) {
  if (ArgumentsLeft(host)) {
    SetSessionDeadline(host, NumericValue(FetchArgument(host)));
  } else {
    PushArgument(host, NumberText(MinutesLeft(host), 7));
  }
}

void StatementGod(Host& host) {
  host.session_state.privilege_level = WholeArgument(FetchArgument(host));
}

void StatementOlm(Host& host) {
  std::string user = FetchArgument(host);
  std::string text = FetchArgument(host);
  if (user == "-1" || user == "0") {
    host.input.olm_polling = user == "-1";
    return;
  }
  if (!PostOnlineMessage(host, user, text)) RaiseError(64, 3805);
}

void StatementMenuclr(Host& host) {
  host.session.entries[4] = FetchArgument(host, host.session.marks[4]);
}

void StatementConf(Host& host) {
  FetchArgument(host);
  FetchArgument(host);
}

}  // namespace vortan
