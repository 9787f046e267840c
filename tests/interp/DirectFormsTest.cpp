// A statement run straight from its cached words must do what pushing the
// words and running its handler does: each case runs as a program under
// RUN and PRUN with direct forms and without, and what it shows (its
// variables printed at the end, errors and all) must be the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> lines;
};

// The output without the compiler's progress counter (each count is
// written between a cursor save and restore).
std::string WithoutLineCounts(std::string out) {
  for (size_t s; (s = out.find("\x1b[s")) != std::string::npos;)
    out.erase(s, out.find("\x1b[u", s) + 3 - s);
  return out;
}

std::string RunWith(const Case& c, bool direct, bool precompile) {
  test::TestHost t;
  t.host().interp.direct_forms = direct;
  auto e = t.RunProgram(c.lines, "", precompile);
  return WithoutLineCounts(e.output) + "|" + e.how + "|" + std::to_string(e.status);
}

class DirectFormsTest : public ::testing::TestWithParam<Case> {};

TEST_P(DirectFormsTest, RunsAsThePushAndTheHandlerDo) {
  const Case& c = GetParam();
  for (bool precompile : {false, true}) {
    std::string generic = RunWith(c, false, precompile);
    EXPECT_EQ(RunWith(c, true, precompile), generic) << (precompile ? "PRUN" : "RUN");
  }
}

const Case kCases[] = {
    {"counter_stepped",
     {"SET I 0", "LOOP INCR I", "DECR J", "IF CALC I < 5 : GOTO LOOP", "PRINT I J"}},
    // No variable yet: the generic assignment makes it.
    {"counter_made", {"INCR NEW", "INCR NEW", "DECR OTHER", "PRINT NEW OTHER"}},
    {"counter_of_text", {"SET T 'abc'", "INCR T", "SET U '2.5'", "DECR U", "PRINT T U"}},
    {"counter_single_precision", {"SET B 16777216", "INCR B", "INCR B", "PRINT B"}},
    // The word a name leaves in its argument slot is read by a later SET
    // whose target slot holds a result.
    // (A number is a literal word; a quoted text is a name the tokenizer
    // made.)
    {"word_left_in_slot", {"SET J 5", "INCR J : SET LEN 12", "PRINT '[' J ']'"}},
    // A join below the counter makes the fetch take more than the name.
    {"join_below", {"SET I 3", "INCR I LEFT '&x' 1 7", "PRINT I"}},
    // A procedure body in the counter runs when it is fetched.
    {"procedure_body_counter", {"P PROC : PRINT 'ran'", "INCR P", "PRINT 'after'"}},
    {"field_name_counter", {"SET R.F 1", "INCR R.F", "PRINT R.F"}},
    {"error_trap", {"ONERROR PRINT 'trapped' ERROR", "INCR I : SET X CALC 1 / 0", "PRINT I"}},
};

INSTANTIATE_TEST_SUITE_P(Statements, DirectFormsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vortan
