// Procedures, three interpreters: three CALLs of one-line procedures per
// iteration (a counter, a sum, a string), against the same work as
// function calls in python3 and lua5.4, in one run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Compare.h"

// Times one script of small procedure calls on the host under PRUN, then the same loop in the two
// baselines, and prints the comparison. One iteration count is spliced into all three sources. The
// host goes first, and a negative time from it ends the program with status 1 before the baselines
// run.
int main(int argc, char** argv) {
  using namespace vortan::bench;
  // Needs at least 5: C gains one x per pass, and the expected line below holds five of them.
  int iterations = argc > 1 ? std::atoi(argv[1]) : 300000;
  std::string n = std::to_string(iterations);
  std::string program =
      "ADD1 PROC : INCR A\r\n"
      "ADD2 PROC : SET B CALC B + 2\r\n"
      "ADD3 PROC : SET C LEFT C & 'x' 5\r\n"
      "SET A 0\r\n"
      "SET B 0\r\n"
      "SET C ''\r\n"
      "SET I 0\r\n"
      "LOOP INCR I\r\n"
      "CALL ADD1 : CALL ADD2 : CALL ADD3\r\n"
      "IF CALC I < " +
      n +
      " : GOTO LOOP\r\n"
      "PRINT 'done ' A B ' ' C\r\n";
  // For 300000 iterations A ends at 300000 and B, which grows by 2 per pass, at 600000. The 2L
  // makes the product a long, not an int.
  std::string expected = "done  " + n + " " + std::to_string(2L * iterations) + " xxxxx";
  double prun = TimeHost("PROCS", program, "PRUN", expected);
  if (prun < 0) return 1;
  // Both loops test at the bottom, as the script does, so the pass counts match.
  Baselines b = TimeBaselines("procedures",
                              "a = 0\nb = 0\nc = ''\ni = 0\n"
                              "def add1():\n    global a\n    a += 1\n"
                              "def add2():\n    global b\n    b = b + 2\n"
                              "def add3():\n    global c\n    c = (c + 'x')[:5]\n"
                              "while True:\n    add1()\n    add2()\n    add3()\n"
                              "    i += 1\n    if not (i < " +
                                  n +
                                  "):\n        break\n"
                                  "print('done', a, b, c)\n",
                              "local a, b, c, i = 0, 0, '', 0\n"
                              "local function add1() a = a + 1 end\n"
                              "local function add2() b = b + 2 end\n"
                              "local function add3() c = string.sub(c .. 'x', 1, 5) end\n"
                              "while true do\n  add1()\n  add2()\n  add3()\n"
                              "  i = i + 1\n  if not (i < " +
                                  n +
                                  ") then break end\nend\n"
                                  "print('done', a, b, c)\n");
  std::printf("procedures: %d iterations of three CALLs\n", iterations);
  Report("PRUN:", prun, b);
  ReportBaselines(b);
  return 0;
}
