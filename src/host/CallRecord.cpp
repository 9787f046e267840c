// The caller log and the node status records.
#include "host/CallRecord.h"

#include <cstdio>

#include "host/Host.h"
#include "host/Shutdown.h"
#include "platform/Clock.h"
#include "platform/NodeFiles.h"
#include "platform/PortFactory.h"

namespace vortan {

namespace {

// Keeps two views of a call for the operator: this node's record in the status file, and one
// caller-log line once the call has ended. CallStarted resets host.call_record, CallEnding stores
// the cause in it, and CallEnded closes it and writes the log line; outside a call the last two do
// nothing. NodeWaiting, CallStarted and CallerNameKnown rewrite the status record through
// WriteStatus. WhoTable cuts that record apart again by fixed offsets, so it has to change
// together with StatusRecord.
std::string Now(Host& host) {
  CalendarDate d = host.clock.Today();
  long s = long(host.clock.SecondsOfDay());
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld:%02ld", d.year, d.month, d.day,
                s / 3600 % 24, s / 60 % 60, s % 60);
  return buf;
}

// Printable bytes only: a name a caller typed must not move the operator's
// cursor or split a record.
std::string Printable(const std::string& text, size_t limit) {
  std::string out;
  // The loop variable is unsigned: as a signed char, a byte of 128 or more would be negative, fall
  // below 32 and turn into '?'.
  for (unsigned char c : text) {
    if (out.size() >= limit) break;
    out += (c < 32 || c == 127) ? '?' : char(c);
  }
  return out;
}

// "tcp:ADDRESS:PORT" of the caller when the node manager says so, else the
// kind of line this node serves.
std::string PortText(Host& host) {
  std::string caller = host.env("VORTAN_CALLER");
  if (!caller.empty()) return caller;
  int n = host.session_state.port_number;
  std::string line = host.env("VORTAN_COM" + std::to_string(n));
  if (line.empty()) line = "/dev/ttyS" + std::to_string(n - 1);
  std::string target = ParseLineSpec(line).target;
  if (target.compare(0, 4, "tcp:") == 0) return "modem:" + target.substr(4);
  if (target == "stdio") return "stdio";
  return "serial:" + target;
}

std::string Duration(double seconds) {
  // Hours run past 24 instead of wrapping: 3725.9 seconds gives 1:02:05 and 90000 gives 25:00:00.
  long s = seconds < 0 ? 0 : long(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

void WriteStatus(Host& host, const std::string& state, const std::string& since,
                 const std::string& who) {
  std::string file = host.env("VORTAN_STATUS");
  int node = NodeNumber(host.env("HOSTNODE"));
  // Node 0 means HOSTNODE has no usable number, and its offset would be negative; node 3 writes at
  // byte 160.
  if (file.empty() || node == 0) return;
  WriteRecordLocked(file, long(node - 1) * kStatusRecordSize,
                    StatusRecord(node, state, since, who));
}

}  // namespace

int NodeNumber(const std::string& hostnode) {
  // The last run of digits counts: in "NODE3" end is 4, the search back stops at 3, and start
  // becomes 4.
  size_t end = hostnode.find_last_of("0123456789");
  if (end == std::string::npos) return 0;
  size_t start = hostnode.find_last_not_of("0123456789", end);
  start = start == std::string::npos ? 0 : start + 1;
  std::string digits = hostnode.substr(start, end - start + 1);
  // Four digits fit the node column of StatusRecord and keep std::stoi from overflowing.
  if (digits.size() > 4) return 0;
  return std::stoi(digits);
}

std::string StatusRecord(int node, const std::string& state, const std::string& since,
                         const std::string& who) {
  char buf[kStatusRecordSize + 1];
  // The widths and separators add up to 80: 4+1+7+1+19+1+46+1. Each text has a precision as well
  // as a width, so a long one is cut, a short one is padded, and no column moves.
  std::snprintf(buf, sizeof buf, "%4d %-7.7s %-19.19s %-46.46s\n", node, state.c_str(),
                since.c_str(), Printable(who, 46).c_str());
  return std::string(buf, kStatusRecordSize);
}

std::string WhoTable(const std::string& text) {
  std::string out = "Node  State    Since                Caller\n";
  for (size_t at = 0; at + kStatusRecordSize <= text.size(); at += kStatusRecordSize) {
    std::string r = text.substr(at, kStatusRecordSize);
    // The explicit length is needed: "\0" alone would make an empty set, and a record of zeros
    // would not be skipped.
    if (r.find_first_not_of(std::string("\0", 1)) == std::string::npos) continue;  // a gap
    std::string state = r.substr(5, 7);
    if (state.compare(0, 4, "call") == 0) state = "in call";
    state.resize(7, ' ');
    std::string who = r.substr(33, 46);
    who.erase(who.find_last_not_of(' ') + 1);
    out += r.substr(0, 4) + "  " + state + "  " + r.substr(13, 19) + "  " + who + "\n";
  }
  return out;
}

std::string EndReason(int code, int site) {
  if (code != 1) return "error " + std::to_string(code);
  switch (site) {
    case 3801:  // LOGOUT, also through @LOGOUT()
    case 1302:  // a caller at the prompt without privilege
      return "LOGOUT";
    case 3504:
    case 5201:
    case 5204:  // NO CARRIER or ++ in the line received
    case 5205:
      return "carrier loss";
    case 5202:
      return "Ctrl-C";
    case 1401:
    case 5203:
    case 5303:
      return "time limit";
    case 1402:
      return "inactivity";
    case kStopSite:
      return "shutdown";
  }
  return "error 1";
}

void CallStarted(Host& host) {
  CallRecordState& c = host.call_record;
  // Clears the end code of the call before, which CallEnding would otherwise keep as the first
  // cause.
  c = CallRecordState{};
  c.in_call = true;
  c.started = Now(host);
  c.start_monotonic = host.clock.Monotonic();
  std::string caller = host.env("VORTAN_CALLER");
  WriteStatus(host, "call", c.started, caller);
}

void NodeWaiting(Host& host) {
  WriteStatus(host, "waiting", Now(host), "");
}

void CallerNameKnown(Host& host) {
  // The state and its start stay: only the name is new.
  const CallRecordState& c = host.call_record;
  if (c.in_call) WriteStatus(host, "call", c.started, host.session.entries[1]);
}

void CallEnding(Host& host, int code, int site) {
  CallRecordState& c = host.call_record;
  if (!c.in_call || c.end_code != 0) return;
  c.end_code = code;
  c.end_site = site;
}

void CallEnded(Host& host, int code, int site) {
  CallRecordState& c = host.call_record;
  if (!c.in_call) return;
  // Must come before in_call is cleared, or it would store nothing; a cause already stored stays
  // and is what EndReason gets.
  CallEnding(host, code, site);
  c.in_call = false;
  std::string file = host.env("VORTAN_CALLLOG");
  if (file.empty()) return;
  std::string node = Printable(host.env("HOSTNODE"), 20);
  if (node.empty()) node = "-";
  std::string line = c.started + " node " + node + " " + PortText(host) + " " +
                     std::to_string(host.modem.connect_rate) + " bps " +
                     Duration(host.clock.Monotonic() - c.start_monotonic) + " " +
                     EndReason(c.end_code, c.end_site) + "\n";
  AppendLineLocked(file, line);
}

}  // namespace vortan
