// Arithmetic, three interpreters: a DO ... WHILE inner loop of 100 steps
// (a counter and a sum computed with CALC), repeated, against the same
// work in python3 and lua5.4, in one run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Compare.h"

// Builds one program text from the repeat count, times it through the host first, and runs the
// python3 and lua5.4 versions only if the host printed the right total; otherwise it exits with 1.
int main(int argc, char** argv) {
  using namespace vortan::bench;
  // Must be at least 1: the outer loops test at the bottom, so 0 or non-numeric text still runs
  // one pass and the total misses the expected 0.
  int outer = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string n = std::to_string(outer);
  std::string program =
      "SET T 0\r\n"
      "SET P 0\r\n"
      "OUTER SET J 0\r\n"
      "DO : INCR J : SET T CALC T + J * 2 - 1 : WHILE CALC J < 100\r\n"
      "INCR P\r\n"
      "IF CALC P < " +
      n +
      " : GOTO OUTER\r\n"
      "PRINT 'done ' T\r\n";
  // Each pass adds 2J - 1 for J from 1 to 100, which is 100 squared, so 10000 passes give
  // 100000000.
  std::string expected = "done  " + std::to_string(long(outer) * 10000);
  double prun = TimeHost("ARITH", program, "PRUN", expected);
  if (prun < 0) return 1;
  // Script output is discarded, so only exit status counts; a failed script leaves -1 and its
  // ratio is not printed.
  Baselines b = TimeBaselines("arithmetic",
                              "t = 0\np = 0\nwhile True:\n    j = 0\n    while True:\n"
                              "        j += 1\n        t = t + j * 2 - 1\n"
                              "        if not (j < 100):\n            break\n"
                              "    p += 1\n    if not (p < " +
                                  n +
                                  "):\n        break\n"
                                  "print('done', t)\n",
                              "local t, p = 0, 0\nwhile true do\n  local j = 0\n"
                              "  repeat\n    j = j + 1\n    t = t + j * 2 - 1\n"
                              "  until not (j < 100)\n"
                              "  p = p + 1\n  if not (p < " +
                                  n +
                                  ") then break end\nend\n"
                                  "print('done', t)\n");
  std::printf("arithmetic: %d runs of a 100-step DO ... WHILE loop\n", outer);
  Report("PRUN:", prun, b);
  ReportBaselines(b);
  return 0;
}
