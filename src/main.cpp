// Builds the platform, then runs start-up in a loop: a full restart is a
// fresh Host with the same command line and configuration.
#include <memory>
#include <string>

#include "host/CommandOptions.h"
#include "host/Host.h"
#include "host/RunLoop.h"
#include "host/Startup.h"
#include "platform/Clock.h"
#include "platform/Spawn.h"
#include "platform/StopSignal.h"
#include "platform/TerminalConsole.h"
#include "program/Checker.h"
#include "term/Keys.h"

int main(int argc, char** argv) {
  // The two-dash options come first and touch nothing of the board.
  int first = 1, status = 0;
  if (vortan::RunCheckOption(argc, argv, status)) return status;
  if (vortan::RunCommandOptions(argc, argv, first, status)) return status;
  vortan::CatchStopSignals();
  vortan::EnvLookup env = vortan::EnvironmentValue;
  std::string tail;
  for (int i = first; i < argc; ++i) {
    if (i > first) tail += ' ';
    tail += argv[i];
  }
  // On a stdio line, standard input and output are the caller's: the
  // operator's screen and keyboard must not be the same bytes.
  std::unique_ptr<vortan::TerminalConsole> console =
      vortan::ServesStdio(tail, env) ? vortan::TerminalConsole::ControllingTerminal()
                                     : std::make_unique<vortan::TerminalConsole>(0, 1);
  vortan::SystemClock clock;
  vortan::Platform platform;
  platform.console = console.get();
  platform.clock = &clock;
  platform.start_directory = vortan::CurrentDirectory();
  platform.env = env;
  vortan::RestartBackoff backoff;
  for (;;) {
    vortan::Host host(platform);
    try {
      vortan::StartHost(host, tail);
    } catch (const vortan::FullRestart&) {
      // The next caller of a stdio line gets a process of their own.
      if (host.modem.call_ends_process || vortan::StopRequested()) return 0;
      if (backoff.GivesUp(host))
        return vortan::ReportExit({1, vortan::RestartBackoff::GiveUpText(host)});
      backoff.AfterRestart(host, clock);
      continue;
    } catch (const vortan::HostExit& e) {
      console->Flush();  // the last screen comes before the reason for the end
      return vortan::ReportExit(e);
    } catch (const vortan::InputEnded&) {
      return 0;
    }
  }
}
