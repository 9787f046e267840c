// What the operator sees of calls: one line per call in the caller log
// (VORTAN_CALLLOG), and this node's record in the node status file
// (VORTAN_STATUS) that `vortan --who` shows as a table.
//
// The status file holds one 80-byte record per node, record n-1 for node n,
// each a text line rewritten under a lock on just that record:
//   offset  0  4  node number, right-aligned
//   offset  5  7  state: "free", "waiting" or "call"
//   offset 13 19  since: "YYYY-MM-DD HH:MM:SS", local time
//   offset 33 46  the caller's name (session text 1) or the caller's address
//   offset 79  1  LF
#pragma once

#include <string>

#include "host/CallRecordState.h"

namespace vortan {

struct Host;

constexpr int kStatusRecordSize = 80;

// A caller is greeted: the call starts.
void CallStarted(Host& host);
// The node waits for a call on its line.
void NodeWaiting(Host& host);
// Session text 1, the caller's name, has been set.
void CallerNameKnown(Host& host);
// The error handler is ending the call with `code` (ONLOGOUT may still run:
// the first cause is the one logged).
void CallEnding(Host& host, int code, int site);
// The line hangs up: the caller-log line.
void CallEnded(Host& host, int code, int site);

// How a call ended, from the error that ended it: "LOGOUT", "carrier
// loss", "time limit", "inactivity", "Ctrl-C", or "error N".
std::string EndReason(int code, int site);
// One record of the status file.
std::string StatusRecord(int node, const std::string& state, const std::string& since,
                         const std::string& who);
// The status file as a table for the operator.
std::string WhoTable(const std::string& status_file_text);
// The number in HOSTNODE ("3", "NODE3"), or 0 when it has none.
int NodeNumber(const std::string& hostnode);

}  // namespace vortan
