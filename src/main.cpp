// Builds the platform and runs the host.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "host/CommandMode.h"
#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/TerminalConsole.h"

int main(int argc, char** argv) {
  vortan::TerminalConsole console(0, 1);
  vortan::SystemClock clock;
  vortan::Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  char cwd[PATH_MAX];
  platform.start_directory = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  platform.env = [](const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
  };
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  vortan::Host host(platform);
  host.command_line = tail;
  if (!tail.empty()) {
    try {
      vortan::RunStatement(host, tail);
    } catch (...) {
    }
  }
  vortan::CommandMode(host);
  return 0;
}
