// Direct-form cases of the variable and string statements, run through
// DirectFormsCheck.h with keys the caller types (caller text), a small
// table beside the program and other programs to load. A case may name a
// text its output holds, so it is known to reach what it is written for.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "db/DbTestSupport.h"
#include "interp/DirectFormsCheck.h"

namespace vortan::test {

struct ShownCase {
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

// Under RUN and under PRUN, the case shows the same with direct forms as
// without, and shows what it names.
inline void ExpectSameShownWithDirectForms(const ShownCase& c) {
  DirectFormRun run{c.lines, c.keys, c.files};
  run.files.emplace_back("PEOPLE.DBF", PeopleTable());
  for (bool precompile : {false, true}) {
    const char* how = precompile ? " under PRUN" : " under RUN";
    std::string generic = RunWithDirectForms(run, false, precompile);
    EXPECT_EQ(RunWithDirectForms(run, true, precompile), generic) << c.name << how;
    if (!c.shows.empty()) {
      EXPECT_NE(generic.find(c.shows), std::string::npos) << c.name << how << ": " << generic;
    }
  }
}

inline void PrintTo(const ShownCase& c, std::ostream* os) {
  *os << c.name;
}

inline std::string ShownCaseName(const ::testing::TestParamInfo<ShownCase>& info) {
  return info.param.name;
}

// A program file's text from its lines.
inline std::string ProgramText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace vortan::test
