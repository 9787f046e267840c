// INCR and DECR run straight from their cached words as the push and the
// handler would.
#include "interp/DirectFormsCheck.h"

namespace vortan {
namespace {

using test::DirectFormCase;

class DirectFormsTest : public ::testing::TestWithParam<DirectFormCase> {};

TEST_P(DirectFormsTest, RunsAsThePushAndTheHandlerDo) {
  test::ExpectSameWithDirectForms(GetParam());
}

const DirectFormCase kCases[] = {
    {"counter_stepped",
     {"SET I 0", "LOOP INCR I", "DECR J", "IF CALC I < 5 : GOTO LOOP", "PRINT I J"}},
    // No variable yet: the generic assignment makes it.
    {"counter_made", {"INCR NEW", "INCR NEW", "DECR OTHER", "PRINT NEW OTHER"}},
    {"counter_of_text", {"SET T 'abc'", "INCR T", "SET U '2.5'", "DECR U", "PRINT T U"}},
    {"counter_single_precision", {"SET B 16777216", "INCR B", "INCR B", "PRINT B"}},
    // The word a name leaves in its argument slot is read by a later SET
    // whose target slot holds a result. (A number is a literal word; a
    // quoted text is a name the tokenizer made.)
    {"word_left_in_slot", {"SET J 5", "INCR J : SET LEN 12", "PRINT '[' J ']'"}},
    // An "&" left below the counter makes the fetch join what lies below.
    {"join_below", {"SET I 3", "INCR I LEFT '&x' 1 7", "PRINT I"}},
    // A procedure body in the counter runs when it is fetched.
    {"procedure_body_counter", {"P PROC : PRINT 'ran'", "INCR P", "PRINT 'after'"}},
    {"field_name_counter", {"SET R.F 1", "INCR R.F", "PRINT R.F"}},
    {"error_trap", {"ONERROR PRINT 'trapped' ERROR", "INCR I : SET X CALC 1 / 0", "PRINT I"}},
};

INSTANTIATE_TEST_SUITE_P(Counters, DirectFormsTest, ::testing::ValuesIn(kCases),
                         test::DirectFormCaseName);

}  // namespace
}  // namespace vortan
