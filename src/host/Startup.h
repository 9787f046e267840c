// Start-up: the command tail, the sign-on banner, VORTAN.CFG or the dialog
// that creates it, and the choice of mode (compile, serve a port, local).
#pragma once

#include <string>

namespace vortan {

struct Host;

constexpr const char* kRevisionText = "rv 02.01.94";  // `RevisionText`

// The settings the command tail carries.
void ParseCommandLine(Host& host, const std::string& tail);
// Reads VORTAN.CFG, or runs the dialog and writes it when it is missing.
void ReadConfiguration(Host& host);
// Runs the host from step 1; returns only by exception (HostExit,
// FullRestart) or never.
[[noreturn]] void StartHost(Host& host, const std::string& tail);
std::string SignOnBanner();

}  // namespace vortan
