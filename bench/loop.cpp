// One loop, three interpreters: a program of this host, run by PRUN and by
// RUN, against the same loop in python3 and lua5.4 (a counter, a string
// built with "&", LEFT and LEN, a comparison), 1,000,000 iterations each,
// in one run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Compare.h"

int main(int argc, char** argv) {
  using namespace vortan::bench;
  int iterations = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // A second argument (PRUN or RUN) runs the host alone that way, for
  // instruction counts under callgrind.
  std::string only = argc > 2 ? argv[2] : "";
  std::string n = std::to_string(iterations);
  std::string program =
      "SET I 0\r\n"
      "SET S ''\r\n"
      "LOOP INCR I\r\n"
      "SET S LEFT S & 'x' 10\r\n"
      "SET N LEN S\r\n"
      "IF CALC I < " +
      n +
      " : GOTO LOOP\r\n"
      "PRINT 'done ' I ' ' N\r\n";
  std::string expected = "done  " + n;
  if (!only.empty()) return TimeHost("LOOP", program, only.c_str(), expected) < 0 ? 1 : 0;
  double prun = TimeHost("LOOP", program, "PRUN", expected);
  double run = TimeHost("LOOP", program, "RUN", expected);
  if (prun < 0 || run < 0) return 1;
  Baselines b = TimeBaselines("loop",
                              "i = 0\ns = ''\nwhile True:\n    i += 1\n    s = (s + 'x')[:10]\n"
                              "    n = len(s)\n    if not (i < " +
                                  n + "):\n        break\nprint('done', i, n)\n",
                              "local i, s, n = 0, '', 0\nwhile true do\n  i = i + 1\n"
                              "  s = string.sub(s .. 'x', 1, 10)\n  n = #s\n  if not (i < " +
                                  n + ") then break end\nend\nprint('done', i, n)\n");
  std::printf("loop of %d iterations\n", iterations);
  Report("PRUN:", prun, b);
  Report("RUN:", run, b);
  ReportBaselines(b);
  std::printf("  RUN/PRUN = %.2f\n", run / prun);
  return 0;
}
