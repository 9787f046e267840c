// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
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

namespace {

// The words of a CALC in the common shape, as the cache holds them: numbers
// (a finite literal or a plain name) at the even places, a literal operator
// of the shape at the odd ones, and no more than CALC keeps as parts. (A
// literal past the largest number is the evaluator's overflow: CALC's own
// way.)
bool IsCommonShape(const CachedWord* args, size_t count) {
  if (!(count & 1) || count > kMaxParts) return false;
  for (size_t k = 0; k < count; ++k) {
    const CachedWord& w = args[k];
    if (k & 1) {
      if (w.kind != kLiteralWord || !IsOperatorFacts(FactsOfText(w.text))) return false;
    } else if (w.kind != kNameWord &&
               (w.kind != kLiteralWord || FactsOfText(w.text) != kNumberFacts ||
                std::isinf(w.text.number()))) {
      return false;
    }
  }
  return true;
}

// Keeps `v` in `to`, where it often is already (the same CALC kept its
// parts in the same set two statements ago).
[[gnu::always_inline]] inline void KeepPart(Value& to, const Value& v) {
  if (!to.SharesWith(v)) to = v;
}

// A name part whose value is other than a computed number, or whose slot
// is not known for the table as it stands: read as DirectValue reads it,
// the number in `n` and the part kept in `kept`. False when the handler
// must take it (caller marks, a body or other text, no number).
[[gnu::noinline]] bool NamePartOther(Host& host, CachedWord& w, ExpressionText::Parts& kept,
                                     size_t k, double& n, bool& infinite) {
  VariableTable& t = host.variables;
  if (w.generation != t.generation) {
    w.slot = t.Find(w.text.text());
    w.generation = t.generation;
  }
  if (!w.slot || t.values[size_t(w.slot)].empty()) {
    if (w.slot && !t.marks[size_t(w.slot)].empty()) return false;
    n = 0;
    kept.values[k] = Value("0");
    return true;
  }
  if (!t.marks[size_t(w.slot)].empty()) return false;
  const Value& v = t.values[size_t(w.slot)];
  if (v.IsPendingNumber()) {
    n = v.number();  // whole, never infinite
    kept.numbers[k] = n;
    kept.numbered |= uint32_t(1) << k;
    kept.values[k].clear();
    return true;
  }
  // Operators and other texts (a procedure body among them) are no number.
  uint8_t facts = v.facts();
  if (!facts) facts = FactsOfText(v);
  if (facts != kNumberFacts) return false;
  n = v.number();
  // An infinite number is the evaluator's overflow.
  if (std::isinf(n)) infinite = true;
  KeepPart(kept.values[k], v);
  return true;
}

// CALC of the common shape from its words: the numbers read as
// StatementCalc reads them once the words are pushed, the same steps
// evaluated and the same parts kept as the expression text, the result
// handed in `out`. kCount is the count of words when known as the cache is
// built (0: any). Run again, it keeps the same parts and raises the same
// error, so its result may be dropped.
template <size_t kCount>
bool CalcValue(Host& host, CachedWord* args, size_t count, Value& out) {
  if (kCount) count = kCount;
  ArgumentList& a = host.interp.args;
  ExpressionText& expression = host.at.expression_text;
  // Arguments below the words would join the expression or end it, and a
  // CALC run while another gathers keeps parts of its own: CALC's own way.
  if (a.count != 0 || expression.SpareTaken()) return false;
  // A name one a table field answers for is the handler's.
  const bool plain = PlainNamesAreVariables(host);
  // Gathered straight into the spare set (nothing read here runs a
  // statement that could gather there too): given back when a part is no
  // number, the handler's gathering then replaces what is there.
  ExpressionText::Parts& kept = expression.Spare();
  VariableTable& t = host.variables;
  double numbers[kMaxParts / 2 + 1];
  char operators[kMaxParts / 2];
  kept.numbered = 0;
  bool infinite = false;
#pragma GCC unroll 8
  for (size_t k = 0; k < count; k += 2) {
    CachedWord& w = args[k];
    double n;
    if (w.kind == kLiteralWord) {
      n = w.text.number();  // finite
      KeepPart(kept.values[k], w.text);
    } else {
      if (!plain) goto decline;
      // The word pushed onto the empty list: args[k] into slot count - k.
      NoteNameWord(a, count - k, w);
      // The commonest part, a computed number in a variable without caller
      // marks, read here; kept as its number, so the variable it came from
      // is not held.
      const Value* v = w.generation == t.generation && w.slot ? &t.values[size_t(w.slot)] : nullptr;
      if (v && v->IsPendingNumber() && t.marks[size_t(w.slot)].empty()) {
        n = v->number();  // whole, never infinite
        kept.numbers[k] = n;
        kept.numbered |= uint32_t(1) << k;
        if (!kept.values[k].empty()) kept.values[k].clear();
      } else if (!NamePartOther(host, w, kept, k, n, infinite)) {
        goto decline;
      }
    }
    numbers[k / 2] = n;
    if (k + 1 < count) {
      const Value& op = args[k + 1].text;
      uint8_t facts = op.facts();  // kept with the word since the cache was built
      if (!IsOperatorFacts(facts)) facts = FactsOfText(op);
      operators[k / 2] = char(facts);
      KeepPart(kept.values[k + 1], op);
    }
  }
  {
    expression.UseSpare(count);
    double result;
    bool done = !infinite && (kCount ? EvaluateSteps<kCount / 2>(numbers, operators, result)
                                     : EvaluateCommon(numbers, operators, count / 2, result));
    // Division by zero and overflow: the evaluator's errors, on the text.
    if (!done) result = Evaluate(expression.str());
    out = Value::Number(result, 15);
    return true;
  }
decline:
  expression.DropSpare();
  return false;
}

template <size_t kCount>
bool DirectCalc(Host& host, CachedWord* args, size_t count) {
  Value result;
  if (!CalcValue<kCount>(host, args, count, result)) return false;
  // PushValue onto the empty list (the value form found it empty), while
  // no statement has taken in caller text (the walk runs a form only then).
  ArgumentList& a = host.interp.args;
  a.count = 1;
  a.values[1] = std::move(result);
  a.slots[1] = 0;
  a.marks[1].clear();
  return true;
}

// CALC or one of its other names, in the common shape.
bool IsCommonCalc(int index, const CachedWord* args, size_t count) {
  static const int names[] = {KeywordIndex("CALC"), KeywordIndex("EVAL"), KeywordIndex("WHAT"),
                              KeywordIndex("DOES")};
  return std::find(std::begin(names), std::end(names), index) != std::end(names) &&
         IsCommonShape(args, count);
}

}  // namespace

// The direct and value forms of the arithmetic (interp/DirectForms.h).
DirectForm CalcDirectForm(int index, const CachedWord* args, size_t count) {
  if (!IsCommonCalc(index, args, count)) return nullptr;
  switch (count) {
    case 1:
      return DirectCalc<1>;
    case 3:
      return DirectCalc<3>;
    case 5:
      return DirectCalc<5>;
    case 7:
      return DirectCalc<7>;
    default:
      return DirectCalc<0>;
  }
}

ValueForm CalcValueForm(int index, const CachedWord* args, size_t count) {
  if (!IsCommonCalc(index, args, count)) return nullptr;
  switch (count) {
    case 1:
      return CalcValue<1>;
    case 3:
      return CalcValue<3>;
    case 5:
      return CalcValue<5>;
    case 7:
      return CalcValue<7>;
    default:
      return CalcValue<0>;
  }
}

}  // namespace vortan
