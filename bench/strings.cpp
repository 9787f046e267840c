// Strings, three interpreters: a 1.7 KB text built with "&", then scanned
// again and again with MID (a five-letter window every 17 characters,
// compared with SAME) and INSTR (a search that finds nothing), against the
// same work in python3 and lua5.4, in one run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Compare.h"

// Times text building and scanning on the host under PRUN, then the same work in the two
// baselines, and prints the comparison. The pass count is spliced into all three sources and also
// fixes the expected hit count. A negative host time returns status 1 before the baselines start.
int main(int argc, char** argv) {
  using namespace vortan::bench;
  // Needs at least 1, since the scan loop tests at the bottom and runs once even for 0.
  int passes = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string n = std::to_string(passes);
  // The phrase has 17 characters, so 100 copies make 1700, and "dolor" starts at position 13 of
  // each copy. J takes 13, 30 and so on up to 1696; the next value, 1713, ends the pass after 100
  // windows.
  std::string program =
      "SET S ''\r\n"
      "SET I 0\r\n"
      "SET K 0\r\n"
      "SET P 0\r\n"
      "BUILD INCR I\r\n"
      "SET S S & 'lorem ipsum dolor'\r\n"
      "IF CALC I < 100 : GOTO BUILD\r\n"
      "SCAN SET J 13\r\n"
      "STEP SET W MID S J 5\r\n"
      "IF SAME W 'dolor' : INCR K\r\n"
      "SET J CALC J + 17\r\n"
      "IF CALC J < 1700 : GOTO STEP\r\n"
      "INCR P\r\n"
      "SET F INSTR S 'zzz'\r\n"
      "IF CALC P < " +
      n +
      " : GOTO SCAN\r\n"
      "PRINT 'done ' LEN S K F\r\n";
  // All 100 windows of a pass match, so 10000 passes give K = 1000000. The product is an int,
  // which limits passes to 21474836. The final 0 is the failed search.
  std::string expected = "done  1700 " + std::to_string(passes * 100) + " 0";
  double prun = TimeHost("STRINGS", program, "PRUN", expected);
  if (prun < 0) return 1;
  // Positions are shifted to suit each language: for j = 13 Python slices [12:17], while Lua takes
  // 13 to 17 inclusive. A failed find gives -1 in Python and nil in Lua, and both are turned into
  // 0.
  Baselines b = TimeBaselines("strings",
                              "s = ''\ni = 0\nk = 0\np = 0\nwhile True:\n"
                              "    i += 1\n    s = s + 'lorem ipsum dolor'\n"
                              "    if not (i < 100):\n        break\n"
                              "while True:\n    j = 13\n    while True:\n"
                              "        w = s[j - 1:j - 1 + 5]\n"
                              "        if w == 'dolor':\n            k += 1\n"
                              "        j = j + 17\n        if not (j < 1700):\n"
                              "            break\n"
                              "    p += 1\n    f = s.find('zzz') + 1\n    if not (p < " +
                                  n +
                                  "):\n        break\n"
                                  "print('done', len(s), k, f)\n",
                              "local s, i, k, p, f = '', 0, 0, 0, 0\nwhile true do\n"
                              "  i = i + 1\n  s = s .. 'lorem ipsum dolor'\n"
                              "  if not (i < 100) then break end\nend\n"
                              "while true do\n  local j = 13\n  while true do\n"
                              "    local w = string.sub(s, j, j + 4)\n"
                              "    if w == 'dolor' then k = k + 1 end\n"
                              "    j = j + 17\n    if not (j < 1700) then break end\n  end\n"
                              "  p = p + 1\n  f = (string.find(s, 'zzz', 1, true) or 0)\n"
                              "  if not (p < " +
                                  n +
                                  ") then break end\nend\n"
                                  "print('done', #s, k, f)\n");
  std::printf("strings: %d scans of a 1.7 KB text\n", passes);
  Report("PRUN:", prun, b);
  ReportBaselines(b);
  return 0;
}
