// Statements per second for a typical mix, tokenized each time (as typed
// statements and source programs are) and pre-tokenized (as compiled
// programs are).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Compare.h"
#include "host/RunLoop.h"
#include "interp/Interpreter.h"
#include "program/Tokenizer.h"
#include "support/Fakes.h"

namespace {

const std::vector<std::string> kMix = {
    "SET NAME 'John Smith'",
    "INCR COUNTER",
    "SET LABEL LEFT NAME 4 & ' - ' & COUNTER",
    "CALC COUNTER * 2 + 1",
    "IFX COUNTER",  // an unknown word: pushed and dropped
    "SET TOTAL CALC '3.5' * COUNTER",
    "PRINT '^B^cHello <NAME>, you are caller ' COUNTER",
    "GLOBAL 1 NAME",
    "SET A GLOBAL 1",
    "PRINT LEFT 'abcdef' 3",
};

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

// A PRUN'd program whose line shows several names and literals, as board
// scripts show a caller's figures, `lines` times.
double TimePrintLine(int lines) {
  std::string n = std::to_string(lines);
  std::string program =
      "SET NAME 'John Smith'\r\n"
      "SET CITY 'Denver'\r\n"
      "SET I 0\r\n"
      "LOOP INCR I\r\n"
      "PRINT 'Caller ' I ': ' NAME ' of ' CITY ', ' I ' calls'\r\n"
      "IF CALC I < " +
      n +
      " : GOTO LOOP\r\n"
      "PRINT 'done ' I\r\n";
  return vortan::bench::TimeHost("PRINTS", program, "PRUN", "done  " + n);
}

int main(int argc, char** argv) {
  // `bench_interpret N PRINT` runs the PRINT line alone, N times (for
  // instruction counts under callgrind).
  int print_lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  if (argc > 2 && std::string(argv[2]) == "PRINT") return TimePrintLine(print_lines) < 0 ? 1 : 0;
  vortan::test::TestHost t;
  vortan::Host& host = t.host();
  const int rounds = 20000;

  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& s : kMix) vortan::RunStatement(host, s);
    t.console().output.clear();
  }
  double tokenized = Seconds(start);

  std::vector<std::string> pre;
  host.tokenizer.continuous = true;
  for (std::string s : kMix) {
    vortan::TokenizeLine(host, s);
    pre.push_back(s);
  }
  host.tokenizer.continuous = false;
  start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& s : pre) {
      vortan::ClearArguments(host);
      host.interp.word_execution = true;
      vortan::InterpretLine(host, s);
    }
    t.console().output.clear();
  }
  double interpreted = Seconds(start);

  double n = double(rounds) * double(kMix.size());
  std::printf("statement mix, tokenize + interpret: %.0f statements/s\n", n / tokenized);
  std::printf("statement mix, pre-tokenized:        %.0f statements/s\n", n / interpreted);
  double printed = TimePrintLine(print_lines);
  if (printed < 0) return 1;
  std::printf("PRINT of names and literals (PRUN):  %.0f lines/s\n", print_lines / printed);
  return 0;
}
