// What a program shows when its lines run with direct forms and without:
// a statement run straight from its cached words must do what pushing the
// words and running its handler does. Each file of direct-form cases runs
// a table of programs through `ExpectSameWithDirectForms`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "support/Fakes.h"

namespace vortan::test {

struct DirectFormCase {
  const char* name;
  std::vector<std::string> lines;
};

// The output without the compiler's progress counter (each count is
// written between a cursor save and restore).
inline std::string WithoutLineCounts(std::string out) {
  for (size_t s; (s = out.find("\x1b[s")) != std::string::npos;)
    out.erase(s, out.find("\x1b[u", s) + 3 - s);
  return out;
}

// The program's output, how the run ended and its exit status.
inline std::string RunWithDirectForms(const std::vector<std::string>& lines, bool direct,
                                      bool precompile) {
  TestHost t;
  t.host().interp.direct_forms = direct;
  auto e = t.RunProgram(lines, "", precompile);
  return WithoutLineCounts(e.output) + "|" + e.how + "|" + std::to_string(e.status);
}

// A run with more around it than the program: the keys typed after the
// RUN line (read by the program's input statements as caller text), files
// put beside T.PRO first, and bounds on the lines run and on the repeats
// of loops and fetched procedure bodies (negative: none), so that a
// program that never ends stops at the same place both ways.
struct DirectFormRun {
  std::vector<std::string> lines;
  std::string keys;
  std::vector<std::pair<std::string, std::string>> files;
  long step_limit = -1;
  long repeat_limit = -1;
};

inline std::string RunWithDirectForms(const DirectFormRun& run, bool direct, bool precompile) {
  TestHost t;
  for (const auto& [name, bytes] : run.files) t.dir().Write(name, bytes);
  t.host().interp.direct_forms = direct;
  t.host().run.step_limit = run.step_limit;
  t.host().interp.repeat_limit = run.repeat_limit;
  auto e = t.RunProgram(run.lines, run.keys, precompile);
  return WithoutLineCounts(e.output) + "|" + e.how + "|" + std::to_string(e.status);
}

// Under RUN and under PRUN, the program shows the same with direct forms
// as without.
inline void ExpectSameWithDirectForms(const DirectFormCase& c) {
  for (bool precompile : {false, true}) {
    std::string generic = RunWithDirectForms(c.lines, false, precompile);
    EXPECT_EQ(RunWithDirectForms(c.lines, true, precompile), generic)
        << c.name << (precompile ? " under PRUN" : " under RUN");
  }
}

inline std::string DirectFormCaseName(const ::testing::TestParamInfo<DirectFormCase>& info) {
  return info.param.name;
}

}  // namespace vortan::test
