// What a program shows when its lines run with direct forms and without:
// a statement run straight from its cached words must do what pushing the
// words and running its handler does. Each file of direct-form cases runs
// a table of programs through `ExpectSameWithDirectForms`.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
