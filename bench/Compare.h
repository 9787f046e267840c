// What the interpreter benchmarks share: a program run through the whole
// host (a test host, PRUN or RUN from the prompt) and the same work in
// python3 and lua5.4, timed in one run, with the ratios printed.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Fakes.h"

namespace vortan::bench {

inline double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? s : -1;
}

// Runs `program` (written as NAME.PRO) with `verb` ("PRUN" or "RUN") and
// returns the seconds it took, or -1 when its output lacks `expected`.
inline double TimeHost(const std::string& name, const std::string& program, const char* verb,
                       const std::string& expected) {
  test::TestHost t;
  t.dir().Write(name + ".PRO", program);
  auto start = std::chrono::steady_clock::now();
  t.RunProgram({}, "", false);  // loads nothing: the verb below runs it
  t.console().Type(std::string(verb) + " '" + name + "'\r");
  auto e = t.RunLoopUntilDone();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (e.output.find(expected) == std::string::npos) {
    std::printf("host %s %s did not finish as expected:\n%s\n", verb, name.c_str(),
                e.output.c_str());
    return -1;
  }
  return s;
}

struct Baselines {
  double python = -1;
  double lua = -1;
};

// Runs the same work as a python3 and a lua5.4 script.
inline Baselines TimeBaselines(const std::string& name, const std::string& python_source,
                               const std::string& lua_source) {
  char dir[] = "/tmp/vortan-bench-XXXXXX";
  if (!mkdtemp(dir)) return {};
  std::string py = std::string(dir) + "/" + name + ".py";
  std::string lua = std::string(dir) + "/" + name + ".lua";
  if (FILE* f = std::fopen(py.c_str(), "w")) {
    std::fputs(python_source.c_str(), f);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(lua.c_str(), "w")) {
    std::fputs(lua_source.c_str(), f);
    std::fclose(f);
  }
  // Debian's own interpreter: the python3 first on PATH may be a slower
  // wrapper script.
  const char* python3 = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  Baselines b;
  b.python = TimeCommand(std::string(python3) + " '" + py + "' >/dev/null");
  b.lua = TimeCommand("lua5.4 '" + lua + "' >/dev/null");
  std::remove(py.c_str());
  std::remove(lua.c_str());
  rmdir(dir);
  return b;
}

inline void Report(const char* label, double host, const Baselines& b) {
  std::printf("  host %-5s %.3f s", label, host);
  if (b.python > 0) std::printf("  host/python3 = %.2f", host / b.python);
  if (b.lua > 0) std::printf("  host/lua5.4 = %.2f", host / b.lua);
  std::printf("\n");
}

inline void ReportBaselines(const Baselines& b) {
  if (b.python > 0) std::printf("  python3:   %.3f s\n", b.python);
  if (b.lua > 0) std::printf("  lua5.4:    %.3f s\n", b.lua);
}

}  // namespace vortan::bench
