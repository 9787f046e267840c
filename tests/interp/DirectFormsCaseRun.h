// Direct-form cases that need more than a program: keys the caller types
// (caller text), a table to open, other programs to load. Each runs under
// RUN and PRUN with direct forms and without, as DirectFormsCheck.h does,
// and may name a text the output must hold, so a case is known to reach
// what it is written for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/DbTestSupport.h"
#include "interp/DirectFormsCheck.h"

namespace vortan::test {

struct DirectFormRun {
  const char* name;
  std::vector<std::string> lines;
  std::string keys = "";
  std::string shows = "";  // a text the output holds, when given
  // Other files of drive C: (a program to load), by name.
  std::vector<std::pair<std::string, std::string>> files = {};
};

// A small table: NAME and CITY answer for plain names while it is open.
inline std::string PeopleTable() {
  return MakeTable({{"NAME", 'C', 6, 0}, {"CITY", 'C', 6, 0}}, {"ANN   PARIS ", "BOB   ROME  "});
}

inline std::string RunDirectFormRun(const DirectFormRun& c, bool direct, bool precompile) {
  TestHost t;
  t.dir().Write("PEOPLE.DBF", PeopleTable());
  for (const auto& [name, text] : c.files) t.dir().Write(name, text);
  t.host().interp.direct_forms = direct;
  auto e = t.RunProgram(c.lines, c.keys, precompile);
  return WithoutLineCounts(e.output) + "|" + e.how + "|" + std::to_string(e.status);
}

inline void ExpectSameRunWithDirectForms(const DirectFormRun& c) {
  for (bool precompile : {false, true}) {
    const char* how = precompile ? " under PRUN" : " under RUN";
    std::string generic = RunDirectFormRun(c, false, precompile);
    EXPECT_EQ(RunDirectFormRun(c, true, precompile), generic) << c.name << how;
    if (!c.shows.empty()) {
      EXPECT_NE(generic.find(c.shows), std::string::npos) << c.name << how << ": " << generic;
    }
  }
}

inline void PrintTo(const DirectFormRun& c, std::ostream* os) {
  *os << c.name;
}

inline std::string DirectFormRunName(const ::testing::TestParamInfo<DirectFormRun>& info) {
  return info.param.name;
}

// A program file's text from its lines.
inline std::string ProgramText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace vortan::test
