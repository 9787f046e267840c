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

// Parts kept for the fast path; a longer expression takes the text road.
constexpr size_t kMaxParts = 15;

}  // namespace

void StatementCalc(Host& host) {
  std::string expression;
  Value parts[kMaxParts];
  size_t count = 0;
  bool simple = true;
  for (;;) {
    Value arg = FetchValue(host);
    if (arg.empty()) arg = Value("0");
    // A pending number is digits and a sign position: expression text.
    if (!arg.IsPendingNumber() && !IsExpressionText(arg.text())) {
      PushValue(host, std::move(arg));  // left for the rest of the line
      break;
    }
    expression += arg.text();
    if (count < kMaxParts) {
      parts[count++] = std::move(arg);
    } else {
      simple = false;
    }
    if (!ArgumentsLeft(host)) break;
  }
  host.at.expression_text = expression;  // checksummed by CRC
  double result;
  if (!simple || !EvaluateParts(parts, count, result)) result = Evaluate(expression);
  PushValue(host, Value::Number(result, 15));
}

}  // namespace vortan
