// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <new>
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

// The parts gathered so far, made only as they come (most expressions
// have three or five).
struct Gathered {
  union {
    Value values[kMaxParts];
  };
  size_t count = 0;

  Gathered() {}
  ~Gathered() {
    for (size_t k = 0; k < count; ++k) values[k].~Value();
  }
  void Add(Value&& part) { new (&values[count++]) Value(std::move(part)); }
};

}  // namespace

void StatementCalc(Host& host) {
  Gathered parts;
  CommonShape common;
  // Only an expression of more parts than the fast path keeps is joined as
  // it is gathered.
  std::string long_expression;
  bool simple = true;
  bool more = true;
  while (more && parts.count < kMaxParts) {
    // Fetched straight into its place among the parts.
    Value& arg = *new (&parts.values[parts.count]) Value(FetchValue(host));
    // A pending number is digits and a sign position: expression text.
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
    ++parts.count;
    more = ArgumentsLeft(host);
  }
  while (more) {
    Value arg = FetchValue(host);
    if (arg.empty()) arg = Value("0");
    if (ShapeOf(arg) == PartShape::kOther) {
      PushValue(host, std::move(arg));
      break;
    }
    if (simple)
      for (size_t k = 0; k < parts.count; ++k) parts.values[k].AppendText(long_expression);
    simple = false;
    arg.AppendText(long_expression);
    more = ArgumentsLeft(host);
  }
  // Checksummed by CRC: the joined texts, exactly.
  ExpressionText& expression = host.at.expression_text;
  double result;
  bool done = simple && common.Evaluate(result);
  if (simple) {
    expression.SetParts(parts.values, parts.count);
  } else {
    expression = std::move(long_expression);
  }
  if (!done) result = Evaluate(expression.str());
  PushValue(host, Value::Number(result, 15));
}

}  // namespace vortan
