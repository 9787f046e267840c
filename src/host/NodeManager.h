// The node manager: one process that owns the board's listening socket,
// keeps track of which nodes are free and hands each caller to a fresh host
// for a free node, with the caller's connection as that host's stdio port.
// A caller who finds every node busy is told so in one line.
#pragma once

#include <string>
#include <vector>

#include "platform/Spawn.h"

namespace vortan {

constexpr const char* kDefaultBusyText = "All nodes are busy.  Please call back later.";

struct NodeManagerSettings {
  int nodes = 0;
  std::string listen;  // "[ADDRESS:]PORT"; empty: the service manager's socket
  std::string busy_text = kDefaultBusyText;
  int rate = 9600;                      // the rate each node reports to its caller
  std::string line_options = "telnet";  // after "stdio," in each node's VORTAN_COM1
  std::string settings_file;            // re-read on SIGHUP; may be empty
  std::string board_directory;          // where the manager was started
  std::string executable;               // the host started for each call
  std::string call_log;                 // VORTAN_CALLLOG of the nodes
  std::string status_file;              // VORTAN_STATUS of the nodes
};

// Applies one "name=value" line of the settings file, or one option given
// as name and value. False with `why` for an unknown name or a bad value.
bool ApplyNodeSetting(NodeManagerSettings& s, const std::string& name, const std::string& value,
                      std::string& why);
// Reads the settings file over `s` (a missing file changes nothing).
bool ReadNodeSettingsFile(NodeManagerSettings& s, const std::string& path, std::string& why);

// Which node serves which call. Nodes are numbered from 1; a lowered count
// keeps the calls of the nodes above it until they end.
class NodeTable {
 public:
  struct Slot {
    pid_t pid = 0;  // 0: free
    std::string peer;
    long long since = 0;  // wall seconds the call started
  };

  void SetCount(int count);
  int count() const { return count_; }
  // The lowest free node, or 0 when every node is busy.
  int FirstFree() const;
  void Assign(int node, pid_t pid, const std::string& peer, long long since);
  // Frees the node `pid` served and returns its number; 0 for an unknown pid.
  int Release(pid_t pid, Slot* ended = nullptr);
  int Busy() const;
  std::vector<pid_t> Processes() const;
  const Slot& slot(int node) const { return slots_[size_t(node - 1)]; }

 private:
  int count_ = 0;
  std::vector<Slot> slots_;
};

// The directory node `node` works in: NODEn under the board when it exists,
// else the board itself.
std::string NodeDirectory(const std::string& board, int node);

// Runs until SIGTERM or SIGINT; the process's exit status.
int RunNodeManager(NodeManagerSettings settings);

}  // namespace vortan
