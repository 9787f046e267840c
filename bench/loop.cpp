// One loop, three interpreters: a PRUN program of this host against the
// same loop in python3 and lua5.4 (a counter, a string built with "&",
// LEFT and LEN, a comparison), 1,000,000 iterations each, in one run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Fakes.h"

namespace {

constexpr int kIterations = 1000000;

double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : kIterations;
  std::string n = std::to_string(iterations);
  vortan::test::TestHost t;
  t.dir().Write("LOOP.PRO",
                "SET I 0\r\n"
                "SET S ''\r\n"
                "LOOP INCR I\r\n"
                "SET S LEFT S & 'x' 10\r\n"
                "SET N LEN S\r\n"
                "IF CALC I < " +
                    n +
                    " : GOTO LOOP\r\n"
                    "PRINT 'done ' I ' ' N\r\n");
  auto start = std::chrono::steady_clock::now();
  auto ending = t.RunProgram({}, "", false);  // loads nothing: PRUN below
  (void)ending;
  t.console().Type("PRUN 'LOOP'\r");
  auto e = t.RunLoopUntilDone();
  double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (e.output.find("done  " + n) == std::string::npos) {
    std::printf("host loop did not finish as expected:\n%s\n", e.output.c_str());
    return 1;
  }
  std::string py = t.dir().File("loop.py");
  t.dir().Write("loop.py",
                "i = 0\ns = ''\nwhile True:\n    i += 1\n    s = (s + 'x')[:10]\n"
                "    n = len(s)\n    if not (i < " +
                    n + "):\n        break\nprint('done', i, n)\n");
  std::string lua = t.dir().File("loop.lua");
  t.dir().Write("loop.lua",
                "local i, s, n = 0, '', 0\nwhile true do\n  i = i + 1\n"
                "  s = string.sub(s .. 'x', 1, 10)\n  n = #s\n  if not (i < " +
                    n +
                    ") then break end\n"
                    "end\nprint('done', i, n)\n");
  // Debian's own interpreter: the python3 first on PATH may be a slower
  // wrapper script.
  const char* python3 = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  double python = TimeCommand(std::string(python3) + " '" + py + "' >/dev/null");
  double luat = TimeCommand("lua5.4 '" + lua + "' >/dev/null");
  std::printf("loop of %d iterations\n", iterations);
  std::printf("  host PRUN: %.3f s\n", host);
  if (python > 0)
    std::printf("  python3:   %.3f s  (host/python3 = %.2f)\n", python, host / python);
  if (luat > 0) std::printf("  lua5.4:    %.3f s  (host/lua5.4 = %.2f)\n", luat, host / luat);
  return 0;
}
