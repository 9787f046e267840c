// The node manager. It waits in one poll on the listening socket, the
// signals (SIGCHLD, SIGHUP, SIGTERM, SIGINT) and the callers being told the
// board is busy; each call is a fresh host process on the stdio port with
// /DIRECT=, so a call is answered at once and ends with its process, the
// full restart the host makes after every call anyway.
#include "host/NodeManager.h"

#include <algorithm>
#include <cstdio>

#include "host/CallRecord.h"
#include "platform/Clock.h"
#include "platform/Listener.h"
#include "platform/NodeFiles.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "platform/Spawn.h"
#include "platform/Trim.h"

namespace vortan {

namespace {

// How long a caller turned away may take to read the busy line and hang up
// before the connection is closed anyway.
constexpr double kGoodbyeSeconds = 2;
// How long the nodes may take to end their calls when the manager stops.
constexpr double kStopSeconds = 15;
// Highest `nodes` value that ApplyNodeSetting accepts: 999 passes, 1000 is refused.
constexpr int kMaxNodes = 999;

void Log(const std::string& text) {
  OperatorMessage(LocalTimestamp(WallSeconds()) + " vortan: " + text);
}

// Takes decimal digits only, so an empty text, a sign or a blank fails, and `out` changes only on
// success. The limit of seven digits is tested first because it keeps std::stoi in range:
// "9999999" fits an int, while a longer run of digits could make it throw.
bool ParseCount(const std::string& text, int low, int high, int& out) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int v = std::stoi(text);
  if (v < low || v > high) return false;
  out = v;
  return true;
}

// A settings file may come from another system: tabs and CRs are blanks.
std::string Trim(std::string_view s) {
  return std::string(TrimCharacters(s, " \t\r"));
}

std::string HowItEnded(const ProcessEnd& e) {
  if (e.signal) return "killed by signal " + std::to_string(e.signal);
  return "exit status " + std::to_string(e.exit_status);
}

// A caller who has been sent the busy text. The manager owns `fd` and closes it once the caller
// has hung up or the monotonic clock reaches `until`.
struct Goodbye {
  int fd;
  double until;
};

// Run is the loop that drives the other methods. A call goes from Accept to StartNode, which hands
// the connection to a child process and records its pid in the node table; ReapNodes later finds
// the node by that pid and frees it. Callers who get no node wait in `goodbyes_` instead.
class Manager {
 public:
  Manager(NodeManagerSettings settings, Listener& listener)
      : settings_(std::move(settings)), listener_(listener) {
    table_.SetCount(settings_.nodes);
  }

  int Run() {
    // A new manager has no children yet, so each node's record starts as free whatever the status
    // file held.
    for (int n = 1; n <= table_.count(); ++n) WriteStatus(n, "free", "");
    SignalWatch signals({kChildEndedSignal, kHangUpSignal, kTerminateSignal, kInterruptSignal});
    Log("listening on " + listener_.LocalAddress() + " for " + std::to_string(table_.count()) +
        " nodes");
    bool stopping = false;
    double stop_deadline = 0;
    for (;;) {
      // Once stopping, the loop lasts until the last child is reaped. The test stands before the
      // wait, so a stop with no calls ends without sleeping.
      if (stopping && table_.Busy() == 0) break;
      // Positions matter, because `ready` is read by the same index: 0 is the signals, 1 the
      // listener while calls are taken, and the goodbyes follow in their own order.
      std::vector<int> fds = {signals.fd()};
      if (!stopping) fds.push_back(listener_.fd());
      for (const Goodbye& g : goodbyes_) fds.push_back(g.fd);
      std::vector<bool> ready;
      WaitReadable(fds, ready, NextTimeoutMs(stopping, stop_deadline));
      double now = clock_.Monotonic();
      if (ready[0]) {
        for (int s : signals.Take()) {
          if (s == kChildEndedSignal) ReapNodes();
          if (s == kHangUpSignal) Reload();
          // A further SIGTERM or SIGINT during the stop is ignored, so it cannot push the deadline
          // back.
          if ((s == kTerminateSignal || s == kInterruptSignal) && !stopping) {
            stopping = true;
            stop_deadline = now + kStopSeconds;
            Log("stopping: " + std::to_string(table_.Busy()) + " calls to end");
            for (pid_t pid : table_.Processes()) SignalProcess(pid, kTerminateSignal);
          }
        }
      }
      // `stopping` is tested again after the signals, so a stop that arrives together with a
      // caller takes no new call.
      if (!stopping && ready[1]) TakeCallers(now);
      FinishGoodbyes(now, ready, stopping ? 1 : 2);
      // Nodes that outlast the deadline are killed. Moving the deadline on keeps the next wait
      // from returning at once over and over until the killed children are reaped.
      if (stopping && now >= stop_deadline) {
        for (pid_t pid : table_.Processes()) SignalProcess(pid, kKillSignal);
        stop_deadline = now + kStopSeconds;
      }
    }
    for (const Goodbye& g : goodbyes_) CloseConnection(g.fd);
    Log("stopped");
    return 0;
  }

 private:
  // Finds the earliest of the goodbye times and, when stopping, the stop deadline; a negative
  // `next` means none has been seen yet.
  int NextTimeoutMs(bool stopping, double stop_deadline) {
    double next = -1;
    for (const Goodbye& g : goodbyes_) next = next < 0 ? g.until : std::min(next, g.until);
    if (stopping) next = next < 0 ? stop_deadline : std::min(next, stop_deadline);
    if (next < 0) return -1;  // nothing timed: sleep until something happens
    double left = next - clock_.Monotonic();
    // The extra millisecond makes up for the cut to whole numbers, so the wait does not end just
    // early and spin: 0.25 s left gives 251, and 0.0004 s gives 1 instead of 0.
    return left <= 0 ? 0 : int(left * 1000) + 1;
  }

  // Accepts until no connection is left, so callers who arrive together are handled in one pass.
  void TakeCallers(double now) {
    for (;;) {
      AcceptedCall call = listener_.Accept();
      if (call.fd < 0) return;
      int node = table_.FirstFree();
      // StartNode is tried only with a real node number. A full board and a failed start both end
      // in the busy text, but only the full board is logged here, as StartNode logs its own
      // failure.
      if (node == 0 || !StartNode(node, call)) {
        SayAndHangUp(call.fd, settings_.busy_text + "\r\n");
        goodbyes_.push_back({call.fd, now + kGoodbyeSeconds});
        if (node == 0) Log("every node busy: turned away " + call.peer);
        continue;
      }
      CloseConnection(call.fd);  // the node holds it now
    }
  }

  // On false the node is still free and `call.fd` still open, which TakeCallers relies on to send
  // the busy text.
  bool StartNode(int node, const AcceptedCall& call) {
    SpawnRequest r;
    r.program = settings_.executable;
    r.arguments = {settings_.executable, "COM1:", "/DIRECT=" + std::to_string(settings_.rate)};
    r.directory = NodeDirectory(settings_.board_directory, node);
    for (const std::string& e : ProcessEnvironment()) {
      // Names set below are left out of the inherited environment, so the child does not get two
      // entries for one name. The "=" in each prefix keeps longer names, such as HOSTNODES, from
      // being dropped.
      if (e.rfind("HOSTNODE=", 0) == 0 || e.rfind("VORTAN_COM1=", 0) == 0 ||
          e.rfind("VORTAN_CALLER=", 0) == 0 || e.rfind("VORTAN_CALLLOG=", 0) == 0 ||
          e.rfind("VORTAN_STATUS=", 0) == 0)
        continue;
      r.environment.push_back(e);
    }
    r.environment.push_back("HOSTNODE=" + std::to_string(node));
    std::string line = "stdio";
    if (!settings_.line_options.empty()) line += "," + settings_.line_options;
    r.environment.push_back("VORTAN_COM1=" + line);
    r.environment.push_back("VORTAN_CALLER=tcp:" + call.peer);
    if (!settings_.call_log.empty())
      r.environment.push_back("VORTAN_CALLLOG=" + settings_.call_log);
    if (!settings_.status_file.empty())
      r.environment.push_back("VORTAN_STATUS=" + settings_.status_file);
    r.connection_fd = call.fd;
    std::string why;
    pid_t pid = SpawnProcess(r, why);
    if (pid < 0) {
      Log("node " + std::to_string(node) + " cannot start: " + why);
      return false;
    }
    // ReapNodes is called only from Run, so it cannot come between the spawn and this line; even a
    // child that ends at once is found by its pid.
    table_.Assign(node, pid, call.peer, WallSeconds());
    WriteStatus(node, "call", "tcp:" + call.peer);
    Log("node " + std::to_string(node) + " takes " + call.peer + " (pid " + std::to_string(pid) +
        ")");
    return true;
  }

  void ReapNodes() {
    // Signals of one kind can merge, so a single SIGCHLD may stand for several ended children.
    for (const ProcessEnd& e : ReapEndedChildren()) {
      NodeTable::Slot ended;
      int node = table_.Release(e.pid, &ended);
      if (node == 0) continue;
      long long seconds = WallSeconds() - ended.since;
      // After a reload to fewer nodes a call may end above the count: with 4 cut to 2, nothing is
      // written here for node 4.
      if (node <= table_.count()) WriteStatus(node, "free", "");
      // A node that failed wrote no line of its own for the call.
      if (e.signal || e.exit_status != 0) LogFailedCall(node, ended, seconds, e);
      std::string text = "node " + std::to_string(node) + " free: " + HowItEnded(e) + " after " +
                         std::to_string(seconds) + " s (" + ended.peer + ")";
      if (e.signal || e.exit_status != 0)
        text = "node " + std::to_string(node) + " failed: " + HowItEnded(e) + " after " +
               std::to_string(seconds) + " s (" + ended.peer + "); the node is free";
      Log(text);
    }
  }

  void WriteStatus(int node, const std::string& state, const std::string& who) {
    if (settings_.status_file.empty()) return;
    // Records have a fixed size and are placed by node number: node 3 starts at 2 *
    // kStatusRecordSize.
    WriteRecordLocked(settings_.status_file, long(node - 1) * kStatusRecordSize,
                      StatusRecord(node, state, LocalTimestamp(WallSeconds()), who));
  }

  void LogFailedCall(int node, const NodeTable::Slot& call, long long seconds,
                     const ProcessEnd& e) {
    if (settings_.call_log.empty()) return;
    char duration[32];
    // Hours, minutes and seconds: 3725 seconds become 1:02:05.
    std::snprintf(duration, sizeof duration, "%lld:%02lld:%02lld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    std::string how = e.signal ? "signal " + std::to_string(e.signal)
                               : "exit status " + std::to_string(e.exit_status);
    AppendLineLocked(settings_.call_log, LocalTimestamp(call.since) + " node " +
                                             std::to_string(node) + " tcp:" + call.peer + " " +
                                             std::to_string(settings_.rate) + " bps " + duration +
                                             " " + how + "\n");
  }

  void Reload() {
    if (settings_.settings_file.empty()) {
      Log("SIGHUP: no settings file to read");
      return;
    }
    NodeManagerSettings fresh = base_settings_ ? *base_settings_ : settings_;
    std::string why;
    // The file is applied to a copy, so a bad line halfway through leaves the running settings
    // whole.
    if (!ReadNodeSettingsFile(fresh, settings_.settings_file, why)) {
      Log("SIGHUP: " + why + "; the settings are kept");
      return;
    }
    fresh.listen = settings_.listen;  // the socket stays as bound
    settings_ = fresh;
    table_.SetCount(settings_.nodes);
    Log("SIGHUP: settings read from " + settings_.settings_file + ": " +
        std::to_string(settings_.nodes) + " nodes");
  }

  void FinishGoodbyes(double now, const std::vector<bool>& ready, size_t first) {
    std::vector<Goodbye> keep;
    for (size_t i = 0; i < goodbyes_.size(); ++i) {
      const Goodbye& g = goodbyes_[i];
      // Goodbyes added by TakeCallers in this pass have no place in `ready`, hence the size check;
      // they are looked at again after the next wait.
      bool done =
          (first + i < ready.size() && ready[first + i] && DrainClosed(g.fd)) || now >= g.until;
      if (done) {
        CloseConnection(g.fd);
      } else {
        keep.push_back(g);
      }
    }
    goodbyes_ = std::move(keep);
  }

 public:
  // The settings as given on the command line: a reload starts from them.
  const NodeManagerSettings* base_settings_ = nullptr;

 private:
  NodeManagerSettings settings_;
  Listener& listener_;
  NodeTable table_;
  std::vector<Goodbye> goodbyes_;
  SystemClock clock_;
};

}  // namespace

// Applies one setting. On false `s` is unchanged and `why` holds the reason. Only nodes, listen
// and rate are checked; the other values are stored as given, even when empty.
bool ApplyNodeSetting(NodeManagerSettings& s, const std::string& name, const std::string& value,
                      std::string& why) {
  if (name == "nodes") {
    if (!ParseCount(value, 1, kMaxNodes, s.nodes)) {
      why = "nodes: a number from 1 to " + std::to_string(kMaxNodes) + " is expected, not '" +
            value + "'";
      return false;
    }
  } else if (name == "listen") {
    if (!ValidListenAddress(value)) {
      why = "listen: [ADDRESS:]PORT is expected, not '" + value + "'";
      return false;
    }
    s.listen = value;
  } else if (name == "busy") {
    s.busy_text = value;
  } else if (name == "rate") {
    if (!ParseCount(value, 1, 4000000, s.rate)) {
      why = "rate: a bit rate is expected, not '" + value + "'";
      return false;
    }
  } else if (name == "line") {
    s.line_options = value;
  } else if (name == "program") {
    s.executable = value;
  } else if (name == "call-log") {
    s.call_log = value;
  } else if (name == "status") {
    s.status_file = value;
  } else {
    why = "unknown setting '" + name + "'";
    return false;
  }
  return true;
}

// Applies lines as it reads them, so a later line overrides an earlier one of the same name, and a
// failure leaves the earlier lines applied to `s`. An empty text succeeds and changes nothing.
bool ReadNodeSettingsFile(NodeManagerSettings& s, const std::string& path, std::string& why) {
  std::string text = ReadFileLocked(path);
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // Only the first "=" divides the line: "busy = a=b" sets the busy text to "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      why = path + " line " + std::to_string(number) + ": name=value expected";
      return false;
    }
    std::string name = Trim(line.substr(0, eq));
    if (name == "listen") continue;  // only the command line binds the socket
    if (!ApplyNodeSetting(s, name, Trim(line.substr(eq + 1)), why)) {
      why = path + " line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

// Slots are never removed. After a cut from 4 to 2, calls on nodes 3 and 4 stay visible to
// Release, Busy and Processes, while FirstFree offers only 1 and 2.
void NodeTable::SetCount(int count) {
  count_ = count;
  if (slots_.size() < size_t(count)) slots_.resize(size_t(count));
}

// Nodes count from 1, which leaves 0 free to mean that none is available.
int NodeTable::FirstFree() const {
  for (int n = 1; n <= count_; ++n)
    if (slots_[size_t(n - 1)].pid == 0) return n;
  return 0;
}

// Overwrites the slot, so the node must be free or the pid of its running call is lost.
void NodeTable::Assign(int node, pid_t pid, const std::string& peer, long long since) {
  if (size_t(node) > slots_.size()) slots_.resize(size_t(node));
  slots_[size_t(node - 1)] = Slot{pid, peer, since};
}

// Pid 0 marks a free slot and is therefore never matched. `ended` may be null; it receives the
// call before the slot is cleared, and stays untouched when 0 is returned.
int NodeTable::Release(pid_t pid, Slot* ended) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].pid != pid || pid == 0) continue;
    if (ended) *ended = slots_[i];
    slots_[i] = Slot{};
    return int(i + 1);
  }
  return 0;
}

int NodeTable::Busy() const {
  return int(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.pid != 0; }));
}

std::vector<pid_t> NodeTable::Processes() const {
  std::vector<pid_t> out;
  for (const Slot& s : slots_)
    if (s.pid != 0) out.push_back(s.pid);
  return out;
}

// For node 3, BOARD/NODE3 is tried first, then BOARD/node3; with neither present the node works in
// the board directory itself.
std::string NodeDirectory(const std::string& board, int node) {
  for (const char* prefix : {"/NODE", "/node"}) {
    std::string dir = board + prefix + std::to_string(node);
    if (IsDirectory(dir)) return dir;
  }
  return board;
}

// Returns 2 for settings that cannot be used, 1 when there is no listening socket, and otherwise
// the result of Run.
int RunNodeManager(NodeManagerSettings settings) {
  NodeManagerSettings base = settings;
  std::string why;
  if (!settings.settings_file.empty() &&
      !ReadNodeSettingsFile(settings, settings.settings_file, why)) {
    OperatorMessage("vortan: " + why);
    return 2;
  }
  if (settings.nodes < 1) {
    OperatorMessage("vortan: --nodes N is needed for the node manager");
    return 2;
  }
  if (settings.board_directory.empty()) settings.board_directory = CurrentDirectory();
  if (settings.executable.empty()) settings.executable = OwnExecutable();
  // Absolute, so that nodes working in NODEn write the board's files.
  auto board_file = [&](std::string path, const char* variable, const char* fallback) {
    if (path.empty()) path = EnvironmentValue(variable);
    if (path.empty()) path = fallback;
    return path[0] == '/' ? path : settings.board_directory + "/" + path;
  };
  // The setting comes first, then the environment, then the fixed name: with board directory
  // /board and neither given, the log is /board/CALLERS.LOG.
  settings.call_log = board_file(settings.call_log, "VORTAN_CALLLOG", "CALLERS.LOG");
  settings.status_file = board_file(settings.status_file, "VORTAN_STATUS", "NODES.STS");
  std::unique_ptr<Listener> listener = Listener::FromServiceManager(why);
  // No listener and an empty `why` means that no socket was handed over, so the `listen` setting
  // is used; a reason in `why` ends the start instead.
  if (!listener && why.empty()) {
    if (settings.listen.empty()) {
      OperatorMessage("vortan: --listen [ADDRESS:]PORT is needed (or a socket from systemd)");
      return 2;
    }
    listener = Listener::Open(settings.listen, why);
  }
  if (!listener) {
    OperatorMessage("vortan: " + why);
    return 1;
  }
  // The manager keeps only a reference to the listener and a pointer to `base`, so both must live
  // until Run returns.
  Manager manager(settings, *listener);
  manager.base_settings_ = &base;
  return manager.Run();
}

}  // namespace vortan
