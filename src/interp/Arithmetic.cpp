// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <string>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "text/Evaluator.h"
#include "text/Number.h"

namespace vortan {

namespace {

// Parts kept for the fast path; a longer expression takes the text road.
constexpr size_t kMaxParts = ExpressionText::kMaxParts;

}  // namespace

void StatementCalc(Host& host) {
  Value parts[kMaxParts];
  size_t count = 0;
  // Only an expression of more parts than the fast path keeps is joined as
  // it is gathered.
  std::string long_expression;
  bool simple = true;
  for (;;) {
    Value arg = FetchValue(host);
    if (arg.empty()) arg = Value("0");
    // A pending number is digits and a sign position: expression text.
    if (ShapeOf(arg) == PartShape::kOther) {
      PushValue(host, std::move(arg));  // left for the rest of the line
      break;
    }
    if (count < kMaxParts) {
      parts[count++] = std::move(arg);
    } else {
      if (simple)
        for (size_t k = 0; k < count; ++k) parts[k].AppendText(long_expression);
      simple = false;
      arg.AppendText(long_expression);
    }
    if (!ArgumentsLeft(host)) break;
  }
  // Checksummed by CRC: the joined texts, exactly.
  ExpressionText& expression = host.at.expression_text;
  double result;
  bool done = simple && EvaluateParts(parts, count, result);
  if (simple) {
    expression.SetParts(parts, count);
  } else {
    expression = std::move(long_expression);
  }
  if (!done) result = Evaluate(expression.str());
  PushValue(host, Value::Number(result, 15));
}

}  // namespace vortan
