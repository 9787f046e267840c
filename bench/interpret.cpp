// Statements per second for a typical mix, tokenized each time (as typed
// statements and source programs are) and pre-tokenized (as compiled
// programs are).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

int main() {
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
  return 0;
}
