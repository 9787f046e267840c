// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <string>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "text/CharSet.h"
#include "text/Evaluator.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr CharSet kExpressionChars("01234567890 .+-/\\*^()><=");

bool IsExpressionText(const std::string& s) {
  return kExpressionChars.HoldsAll(s);
}

}  // namespace

void StatementCalc(Host& host) {
  std::string expression;
  for (;;) {
    std::string arg = FetchArgument(host);
    if (arg.empty()) arg = "0";
    if (!IsExpressionText(arg)) {
      PushArgument(host, std::move(arg));  // left for the rest of the line
      break;
    }
    expression += arg;
    if (!ArgumentsLeft(host)) break;
  }
  host.at.expression_text = expression;  // checksummed by CRC
  PushArgument(host, NumberText(Evaluate(expression), 15));
}

}  // namespace vortan
