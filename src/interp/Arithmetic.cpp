// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <memory>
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

// The expression text's spare set while this CALC gathers into it.
struct SpareScope {
  ExpressionText& expression;
  ExpressionText::Parts* parts;
  ~SpareScope() {
    if (parts) expression.DropSpare();
  }
};

}  // namespace

void StatementCalc(Host& host) {
  ExpressionText& expression = host.at.expression_text;
  SpareScope spare{expression, expression.TakeSpare()};
  // A CALC run by an argument another CALC fetches keeps its own parts.
  std::unique_ptr<ExpressionText::Parts> own;
  if (!spare.parts) own = std::make_unique<ExpressionText::Parts>();
  ExpressionText::Parts& parts = spare.parts ? *spare.parts : *own;
  parts.numbered = 0;
  CommonShape common;
  size_t count = 0;
  bool more = true;
  while (more && count < kMaxParts) {
    Value& arg = parts.values[count] = FetchValue(host);
    if (arg.IsPendingNumber()) {
      // Digits and a sign position: a number to the evaluator. Kept as
      // its number, so the variable it came from is not held.
      double v = arg.number();
      common.AddNumber(v);
      parts.numbers[count] = v;
      parts.numbered |= uint32_t(1) << count;
      arg.clear();
    } else {
      PartShape shape = ShapeOf(arg);
      // Only an expression text may be empty.
      if (shape == PartShape::kExpression && arg.empty()) {
        arg = Value("0");
        shape = ShapeOf(arg);
      }
      if (shape == PartShape::kOther) {
        PushValue(host, std::move(arg));  // left for the rest of the line
        more = false;
        break;
      }
      common.Add(arg, shape);
    }
    ++count;
    more = ArgumentsLeft(host);
  }
  // Only an expression of more parts than are kept is joined as it is
  // gathered.
  std::string long_expression;
  bool simple = true;
  while (more) {
    Value arg = FetchValue(host);
    if (arg.empty()) arg = Value("0");
    if (ShapeOf(arg) == PartShape::kOther) {
      PushValue(host, std::move(arg));
      break;
    }
    if (simple) {
      for (size_t k = 0; k < count; ++k) {
        if (parts.numbered >> k & 1) {
          Value::Number(parts.numbers[k], 15).AppendText(long_expression);
        } else {
          parts.values[k].AppendText(long_expression);
        }
      }
    }
    simple = false;
    arg.AppendText(long_expression);
    more = ArgumentsLeft(host);
  }
  // Checksummed by CRC: the joined texts, exactly.
  double result;
  bool done = simple && common.Evaluate(result);
  if (!simple) {
    expression = std::move(long_expression);
  } else if (spare.parts) {
    expression.UseSpare(count);
    spare.parts = nullptr;
  } else {
    parts.count = count;
    // SetParts takes values; the numbers go back in as pending values.
    for (size_t k = 0; k < count; ++k)
      if (parts.numbered >> k & 1) parts.values[k] = Value::Number(parts.numbers[k], 15);
    expression.SetParts(parts.values.data(), count);
  }
  if (!done) result = Evaluate(expression.str());
  PushValue(host, Value::Number(result, 15));
}

}  // namespace vortan
