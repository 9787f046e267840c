// Start-up: the command tail, the sign-on banner, VORTAN.CFG or the dialog
// that creates it, and the choice of mode (compile, serve a port, local).
#pragma once

#include <string>

#include "platform/PortFactory.h"

namespace vortan {

struct Host;
class Clock;

constexpr const char* kRevisionText = "rv 02.01.94";  // `RevisionText`

// The settings the command tail carries.
void ParseCommandLine(Host& host, const std::string& tail);
// Reads VORTAN.CFG, or runs the dialog and writes it when it is missing.
void ReadConfiguration(Host& host);
// Runs the host from step 1; returns only by exception (HostExit,
// FullRestart) or never.
[[noreturn]] void StartHost(Host& host, const std::string& tail);
std::string SignOnBanner();
// True when the command tail serves a port whose line is the process's own
// standard input and output: the operator's console must then be elsewhere.
bool ServesStdio(const std::string& tail, const EnvLookup& env);

// Kept by whoever restarts hosts: a host whose port would not open is
// followed by a pause, 1 second at first and doubling up to 60, so a node
// whose line is missing retries calmly; any other restart comes at once
// and starts the pauses over.
class RestartBackoff {
 public:
  static constexpr double kFirst = 1;
  static constexpr double kLast = 60;
  // Called with the host that has just ended; blocks for the pause.
  void AfterRestart(const Host& ended, Clock& clock);
  double NextPause() const { return next_; }

  // True once this many hosts in a row could not open their port while
  // nobody is at the keyboard: the process then ends by error, so that a
  // service manager hears of it instead of a node retrying unseen.
  static constexpr int kTries = 8;
  bool GivesUp(const Host& ended);
  // The line for standard error when it gives up.
  static std::string GiveUpText(const Host& ended);

 private:
  double next_ = kFirst;
  int failures_ = 0;
};

}  // namespace vortan
