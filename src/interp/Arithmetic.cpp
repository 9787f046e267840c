// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <memory>
#include <string>

#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "text/Evaluator.h"
#include "text/Number.h"

namespace vortan {

namespace {

// Parts kept unjoined; a longer expression takes the text road.
constexpr size_t kMaxParts = ExpressionText::kMaxParts;

// The expression text's spare set while this CALC gathers into it.
struct SpareScope {
  ExpressionText& expression;
  ExpressionText::Parts* parts;
  ~SpareScope() {
    if (parts) expression.DropSpare();
  }
};

// How gathering the parts ended: the arguments ran out, one that is no
// arithmetic was left for the rest of the line, or more remain than are
// kept as parts.
enum class Gathered { kAll, kOther, kMore };

// Takes arguments into parts[0, count) while they look like arithmetic,
// noting each in `common`.
[[gnu::always_inline]] inline Gathered GatherParts(Host& host, ExpressionText::Parts& parts,
                                                   CommonShape& common, CommonShape::Bits& bits,
                                                   size_t& count) {
  uint32_t numbered = 0;
  size_t k = 0;
  Gathered end = Gathered::kAll;
  for (;;) {
    Value arg = FetchValue(host);
    uint8_t facts = arg.facts();
    if (IsOperatorFacts(facts)) {
      common.NoteOperator(bits, k, char(facts));
      parts.values[k] = std::move(arg);
    } else if (facts == kNumberFacts) {
      common.NoteNumber(bits, k, arg.number());
      parts.values[k] = std::move(arg);
    } else if (!facts && arg.IsPendingNumber()) {
      // Digits and a sign position: a number to the evaluator. Kept as its
      // number, so the variable it came from is not held.
      double v = arg.number();
      common.NoteWhole(bits, k, v);
      parts.numbers[k] = v;
      numbered |= uint32_t(1) << k;
      parts.values[k].clear();
    } else {
      if (!facts) facts = FactsOfText(arg);
      // Only an expression text may be empty.
      if (facts == kExpressionFacts && arg.empty()) {
        arg = Value("0");
        facts = FactsOfText(arg);
      }
      if (facts == kOtherFacts) {
        PushValue(host, std::move(arg));  // left for the rest of the line
        end = Gathered::kOther;
        break;
      }
      common.Note(bits, k, arg, facts);
      parts.values[k] = std::move(arg);
    }
    ++k;
    // (ArgumentsLeft, read in place: this loop runs for every part.)
    if (host.interp.args.count <= 0) break;
    if (k == kMaxParts) {
      end = Gathered::kMore;
      break;
    }
  }
  parts.numbered = numbered;
  count = k;
  return end;
}

// An expression of more parts than are kept: the rest is gathered and
// joined to the parts' texts, and that becomes the expression text.
// Returns false, having joined nothing, when the next argument is no
// arithmetic (the parts are then the whole expression).
[[gnu::noinline]] bool JoinLonger(Host& host, const ExpressionText::Parts& parts, size_t count) {
  std::string joined;
  bool first = true;
  while (ArgumentsLeft(host)) {
    Value arg = FetchValue(host);
    if (arg.empty()) arg = Value("0");
    if (ShapeOf(arg) == PartShape::kOther) {
      PushValue(host, std::move(arg));
      break;
    }
    if (first) {
      for (size_t k = 0; k < count; ++k) {
        if (parts.numbered >> k & 1) {
          Value::Number(parts.numbers[k], 15).AppendText(joined);
        } else {
          parts.values[k].AppendText(joined);
        }
      }
    }
    first = false;
    arg.AppendText(joined);
  }
  if (first) return false;
  host.at.expression_text = std::move(joined);
  return true;
}

// A CALC run by an argument another CALC fetches finds the spare taken and
// gathers into parts of its own.
[[gnu::noinline]] double CalcInOwnParts(Host& host) {
  ExpressionText& expression = host.at.expression_text;
  auto own = std::make_unique<ExpressionText::Parts>();
  ExpressionText::Parts& parts = *own;
  CommonShape common;
  CommonShape::Bits bits;
  size_t count;
  Gathered end = GatherParts(host, parts, common, bits, count);
  if (end == Gathered::kMore && JoinLonger(host, parts, count)) return Evaluate(expression.str());
  double result;
  bool done = common.Evaluate(bits, count, result);
  // SetParts takes values; the numbers go back in as pending values.
  for (size_t k = 0; k < count; ++k)
    if (parts.numbered >> k & 1) parts.values[k] = Value::Number(parts.numbers[k], 15);
  expression.SetParts(parts.values.data(), count);
  return done ? result : Evaluate(expression.str());
}

}  // namespace

void StatementCalc(Host& host) {
  ExpressionText& expression = host.at.expression_text;
  ExpressionText::Parts* spare = expression.TakeSpare();
  double result;
  if (!spare) {
    result = CalcInOwnParts(host);
  } else {
    SpareScope scope{expression, spare};
    CommonShape common;
    CommonShape::Bits bits;
    size_t count;
    Gathered end = GatherParts(host, *spare, common, bits, count);
    if (end == Gathered::kMore && JoinLonger(host, *spare, count)) {
      result = Evaluate(expression.str());
    } else {
      // Checksummed by CRC: the parts' texts, joined when read.
      bool done = common.Evaluate(bits, count, result);
      expression.UseSpare(count);
      scope.parts = nullptr;
      if (!done) result = Evaluate(expression.str());
    }
  }
  PushValue(host, Value::Number(result, 15));
}

// The direct forms of the arithmetic (interp/DirectForms.h): none yet.
DirectForm CalcDirectForm(int, const CachedWord*, size_t) {
  return nullptr;
}

}  // namespace vortan
