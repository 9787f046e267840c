// Files the nodes and the node manager share beside the board's own: lines
// appended under a record lock (the caller log), fixed records rewritten
// under a lock on just that record (node status), the wall clock and the
// operator's log on standard error.
#pragma once

#include <string>
#include <string_view>

namespace vortan {

// Appends `line` (its own line end included) in one write under an fcntl
// lock of the whole file. False when the file cannot be written.
bool AppendLineLocked(const std::string& path, std::string_view line);
// Writes `bytes` at `offset` under a lock on that range, creating the file.
bool WriteRecordLocked(const std::string& path, long offset, std::string_view bytes);
// The whole file, read under a shared lock; empty when missing.
std::string ReadFileLocked(const std::string& path);

// Seconds since 1970 (wall time, for logs and status).
long long WallSeconds();
// "2026-03-01 14:05:09" in local time.
std::string LocalTimestamp(long long wall_seconds);

// One line to standard error, for the operator or the service's journal.
void OperatorMessage(std::string_view line);
// Text to standard output (usage, version, tables).
void WriteStandardOutput(std::string_view text);

}  // namespace vortan
