// Truth values, conditions, and the statements that steer a program: word
// skipping (IF), line skipping (CASE, ELSE), one-line loops, jumps, CALL
// and GO, and the error and logout traps.
#include "interp/ControlFlow.h"

#include <string>

#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/DirectWords.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "interp/Variables.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "program/ProgramStore.h"
#include "text/Number.h"

namespace vortan {

namespace {

bool IsTrue(const Value& value) {
  return value.number() != 0;
}

void PushTruth(Host& host, bool value) {
  PushValue(host, value ? host.control.true_value : host.control.false_value);
}

// A jump to a label no line begins with: Jump's error, wherever the jump runs.
[[noreturn]] void RaiseLabelMissing() {
  RaiseError(100, 3301);
}

void Jump(Host& host) {
  std::string word = NextArgumentWord(host);
  bool had_argument = ArgumentsLeft(host);
  double n = FetchValue(host).number();
  host.session_state.transfer = true;
  if (n != 0) {
    int line = WholeNumber(n);
    host.program.counter = line - 1;
    return;
  }
  if (!had_argument) word.clear();
  // From line 0: a label that line 0 begins with is refused, not looked
  // for further on.
  int p = JumpLabelLine(host.program, word);
  if (p <= 0) RaiseLabelMissing();
  host.program.counter = p - 1;
}

}  // namespace

void StatementYes(Host& host) {
  PushTruth(host, true);
}
void StatementNo(Host& host) {
  PushTruth(host, false);
}

void StatementSame(Host& host) {
  Value a = FetchValue(host);
  Value b = FetchValue(host);
  PushTruth(host, a == b);
}

void StatementNot(Host& host) {
  bool value = IsTrue(FetchValue(host));
  PushValue(host, value ? host.control.not_true_value : host.control.true_value);
}

void StatementBoth(Host& host) {
  bool a = IsTrue(FetchValue(host));
  bool b = IsTrue(FetchValue(host));
  PushTruth(host, a && b);
}

void StatementEither(Host& host) {
  bool a = IsTrue(FetchValue(host));
  bool b = IsTrue(FetchValue(host));
  PushTruth(host, a || b);
}

void StatementNeither(Host& host) {
  bool a = IsTrue(FetchValue(host));
  bool b = IsTrue(FetchValue(host));
  PushTruth(host, !a && !b);
}

void StatementInside(Host& host) {
  std::string text = UpperText(FetchArgument(host));
  for (;;) {
    std::string word = FetchArgument(host);
    if (word.empty()) {
      PushTruth(host, false);
      return;
    }
    if (text.find(UpperText(word)) != std::string::npos) {
      while (!FetchArgument(host).empty()) {
      }
      PushTruth(host, true);
      return;
    }
  }
}

void StatementAnd(Host& host) {
  PushArgument(host, "&&");
}
void StatementOr(Host& host) {
  PushArgument(host, "||");
}

void StatementIf(Host& host) {
  if (!IsTrue(FetchValue(host))) host.interp.word_execution = false;
}

void StatementElse(Host& host) {
  host.interp.word_execution = false;
  host.run.line_execution = false;
}

void StatementEndif(Host& host) {
  host.interp.word_execution = true;
}

void StatementCase(Host& host) {
  host.run.line_execution = IsTrue(FetchValue(host));
}

void StatementDo(Host& host) {
  PushLoop(host, 1, RemainingLine(host));
}

void StatementWhile(Host& host) {
  if (IsTrue(FetchValue(host))) {
    RepeatLoopBody(host, 1);
  } else {
    PopLoop(host, 1);
  }
}

void StatementUntil(Host& host) {
  if (!IsTrue(FetchValue(host))) {
    RepeatLoopBody(host, 1);
  } else {
    PopLoop(host, 1);
  }
}

void StatementGoto(Host& host) {
  Jump(host);
}

void StatementGosub(Host& host) {
  ControlState& c = host.control;
  if (c.gosub_depth >= ControlState::kGosubDepth) RaiseError(9, 3302);
  ++c.gosub_depth;
  c.gosub_stack[size_t(c.gosub_depth)] = host.program.counter;
  Jump(host);
}

void StatementReturn(Host& host) {
  ControlState& c = host.control;
  int line = c.gosub_stack[size_t(c.gosub_depth)];
  if (c.gosub_depth > 0) --c.gosub_depth;
  host.session_state.transfer = true;
  if (line <= 0 || line > ProgramStore::kLastLine) {
    c.gosub_depth = 0;
    c.gosub_stack.fill(0);
    RaiseError(100, 3303);
  }
  c.gosub_stack[size_t(c.gosub_depth + 1)] = 0;
  host.program.counter = line;
}

void StatementCall(Host& host) {
  ExecuteStatement(host, FetchArgument(host));
}

void StatementGo(Host& host) {
  std::string word = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  ExecuteStatement(host, LookupVariable(host, "$$" + word + "$$"));
}

void StatementExit(Host& host) {
  host.session_state.transfer = true;
}

void StatementOff(Host& host) {
  PushTruth(host, false);
  host.interp.off_slot = host.interp.args.count;
}

void StatementOnError(Host& host) {
  // OFF is a keyword that pushes "0"; it remembers where, so ONERROR can
  // tell it from a statement text.
  const ArgumentList& a = host.interp.args;
  if (a.count > 0 && a.count == host.interp.off_slot && a.values[size_t(a.count)].text() == "0") {
    FetchArgument(host);
    host.run.error_statement.clear();
    host.run.error_trap_armed = false;
    return;
  }
  host.run.error_statement = FetchArgument(host);
  host.run.error_trap_armed = true;
}

void StatementOnLogout(Host& host) {
  host.run.logout_statement = FetchArgument(host);
  host.run.logout_trap_armed = true;
}

namespace {

// The value forms (interp/DirectForms.h) of the truth statements whose
// arguments are all words: each reads its words' values as the handler's
// fetches would and hands over the handler's result.

// SAME of two words: their values compared as the handler's fetches give
// them.
bool SameWordsValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  out = *v[0] == *v[1] ? host.control.true_value : host.control.false_value;
  return true;
}

bool NotWordValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[1];
  if (!TakeWords(host, args, 1, v)) return false;
  NoteWords(host.interp.args, args, 1);
  out = IsTrue(*v[0]) ? host.control.not_true_value : host.control.true_value;
  return true;
}

// BOTH, EITHER and NEITHER of their two truths.
bool BothTruth(bool a, bool b) {
  return a && b;
}
bool EitherTruth(bool a, bool b) {
  return a || b;
}
bool NeitherTruth(bool a, bool b) {
  return !a && !b;
}
using TruthOfTwo = bool (*)(bool, bool);

template <TruthOfTwo kTruth>
bool TwoWordsValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  bool a = IsTrue(*v[0]);
  bool b = IsTrue(*v[1]);
  out = kTruth(a, b) ? host.control.true_value : host.control.false_value;
  return true;
}

template <bool kTruth>
bool TruthValue(Host& host, CachedWord*, size_t, Value& out) {
  out = kTruth ? host.control.true_value : host.control.false_value;
  return true;
}

// Each direct form is its value form and the push of the value.
template <ValueForm kValue>
bool PushedTruth(Host& host, CachedWord* args, size_t count) {
  Value value;
  if (!kValue(host, args, count, value)) return false;
  PushValue(host, std::move(value));
  return true;
}

// SAME of a word and the value on the list below it (a result): the word's
// value, then the value fetched as the handler fetches it.
bool DirectSameWordAndResult(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  // The word's fetch would join with a value that is "&".
  if (a.count >= ArgumentList::kMax || JoinBelow(a)) return false;
  const Value* word = DirectValue(host, args[0]);
  if (!word) return false;
  // Kept before the fetch: a procedure body it runs may change the word's
  // variable.
  Value first = *word;
  NoteWords(a, args, 1);
  Value second = FetchValue(host);
  PushTruth(host, first == second);
  return true;
}

// What IF and CASE do with the truth they fetch.
void IfTruth(Host& host, bool value) {
  if (!value) host.interp.word_execution = false;
}
void CaseTruth(Host& host, bool value) {
  host.run.line_execution = value;
}
using Steer = void (*)(Host&, bool);

// IF or CASE of one word: its value, as the fetch gives it once pushed.
template <Steer kSteer>
bool DirectSteerWord(Host& host, CachedWord* args, size_t) {
  const Value* v[1];
  if (!TakeWords(host, args, 1, v)) return false;
  NoteWords(host.interp.args, args, 1);
  kSteer(host, IsTrue(*v[0]));
  return true;
}

// IF or CASE of the value on the list (a result): fetched as the handler
// fetches it.
template <Steer kSteer>
bool DirectSteerResult(Host& host, CachedWord*, size_t) {
  kSteer(host, IsTrue(FetchValue(host)));
  return true;
}

}  // namespace

// The direct forms of the truth statements (interp/DirectForms.h).
DirectForm TruthDirectForm(int index, const CachedWord* args, size_t count) {
  static const int same = KeywordIndex("SAME");
  static const int equals = KeywordIndex("EQUALS");
  static const int if_index = KeywordIndex("IF");
  static const int case_index = KeywordIndex("CASE");
  if (index == same || index == equals) {
    if (count == 1 && IsTakenWord(args[0])) return DirectSameWordAndResult;
  }
  if (index == if_index || index == case_index) {
    bool is_if = index == if_index;
    if (count == 0) return is_if ? DirectSteerResult<IfTruth> : DirectSteerResult<CaseTruth>;
    if (count == 1 && IsTakenWord(args[0]))
      return is_if ? DirectSteerWord<IfTruth> : DirectSteerWord<CaseTruth>;
    return nullptr;
  }
  ValueForm value = TruthValueForm(index, args, count);
  if (value == SameWordsValue) return PushedTruth<SameWordsValue>;
  if (value == NotWordValue) return PushedTruth<NotWordValue>;
  if (value == TwoWordsValue<BothTruth>) return PushedTruth<TwoWordsValue<BothTruth>>;
  if (value == TwoWordsValue<EitherTruth>) return PushedTruth<TwoWordsValue<EitherTruth>>;
  if (value == TwoWordsValue<NeitherTruth>) return PushedTruth<TwoWordsValue<NeitherTruth>>;
  if (value == TruthValue<true>) return PushedTruth<TruthValue<true>>;
  if (value == TruthValue<false>) return PushedTruth<TruthValue<false>>;
  return nullptr;
}

namespace {

// GOTO or GOSUB of one word, as Jump does once the word is pushed and
// fetched: a nonzero number is a line number, anything else a label, whose
// line is kept with the keyword while the store is unchanged.
template <bool kGosub>
bool DirectJump(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& w = args[0];
  const Value* value = DirectValue(host, w);
  // A full return stack errs with the word still on the list: the
  // handler's way.
  if (!value || a.count >= ArgumentList::kMax || JoinBelow(a) ||
      (kGosub && host.control.gosub_depth >= ControlState::kGosubDepth))
    return false;
  double n = value->number();
  // A literal pushes no word: its label would be what the slot held.
  if (n == 0 && w.kind == kLiteralWord) return false;
  NoteNameWord(a, size_t(a.count) + 1, w);
  ProgramStore& p = host.program;
  if (kGosub) {
    ControlState& c = host.control;
    ++c.gosub_depth;
    c.gosub_stack[size_t(c.gosub_depth)] = p.counter;
  }
  host.session_state.transfer = true;
  if (n != 0) {
    p.counter = WholeNumber(n) - 1;
    return true;
  }
  // The stamp is one past the store's count of writes, so the 0 of a word
  // never looked up is never current.
  CachedWord& keyword = args[-1];
  uint64_t stamp = p.lines.generation() + 1;
  if (keyword.found_stamp != stamp) {
    keyword.found = JumpLabelLine(p, w.text.text());
    keyword.found_stamp = stamp;
  }
  if (keyword.found <= 0) RaiseLabelMissing();
  p.counter = keyword.found - 1;
  return true;
}

}  // namespace

// The direct forms of the statements that steer a program: the truth
// statements' first.
DirectForm ControlDirectForm(int index, const CachedWord* args, size_t count) {
  if (DirectForm form = TruthDirectForm(index, args, count)) return form;
  static const int go_to = KeywordIndex("GOTO");
  static const int go_sub = KeywordIndex("GOSUB");
  if (count == 1 && (args[0].kind == kNameWord || args[0].kind == kLiteralWord)) {
    if (index == go_to) return DirectJump<false>;
    if (index == go_sub) return DirectJump<true>;
  }
  static const int call = KeywordIndex("CALL");
  if (count == 1 && args[0].kind == kNameWord && index == call) return DirectCallBody;
  return nullptr;
}

ValueForm TruthValueForm(int index, const CachedWord* args, size_t count) {
  static const int same = KeywordIndex("SAME");
  static const int equals = KeywordIndex("EQUALS");
  static const int not_index = KeywordIndex("NOT");
  static const int both = KeywordIndex("BOTH");
  static const int either = KeywordIndex("EITHER");
  static const int neither = KeywordIndex("NEITHER");
  static const int yes = KeywordIndex("YES");
  static const int true_index = KeywordIndex("TRUE");
  static const int on = KeywordIndex("ON");
  static const int no = KeywordIndex("NO");
  static const int false_index = KeywordIndex("FALSE");
  for (size_t k = 0; k < count; ++k)
    if (!IsTakenWord(args[k])) return nullptr;
  if (count == 0) {
    if (index == yes || index == true_index || index == on) return TruthValue<true>;
    if (index == no || index == false_index) return TruthValue<false>;
    return nullptr;
  }
  if (count == 1 && index == not_index) return NotWordValue;
  if (count != 2) return nullptr;
  if (index == same || index == equals) return SameWordsValue;
  if (index == both) return TwoWordsValue<BothTruth>;
  if (index == either) return TwoWordsValue<EitherTruth>;
  if (index == neither) return TwoWordsValue<NeitherTruth>;
  return nullptr;
}

namespace {

// IF or CASE of a statement that hands its value on (IF SAME W 'x', IF
// CALC I < 10): the value steers as the handler's fetch of it would.
template <Steer kSteer>
bool FusedSteer(Host& host, CachedWord* args, size_t count) {
  ArgumentList& a = host.interp.args;
  // Room for the value; no "&" below it (the fetch would join it).
  if (a.count >= ArgumentList::kMax || JoinBelow(a)) return false;
  Value value;
  if (!args[-1].value(host, args, count, value)) return false;
  // A procedure body would run when fetched.
  if (value.StartsWith(kKeywordMark)) return false;
  kSteer(host, IsTrue(value));
  return true;
}

// NOT of a statement that hands its value on (NOT SAME A B).
bool FusedNot(Host& host, CachedWord* args, size_t count) {
  // No "&" below the value (the fetch would join it). On a full list NOT's
  // push raises what the push of the value would.
  if (JoinBelow(host.interp.args)) return false;
  Value value;
  if (!args[-1].value(host, args, count, value)) return false;
  if (value.StartsWith(kKeywordMark)) return false;
  PushValue(host, IsTrue(value) ? host.control.not_true_value : host.control.true_value);
  return true;
}

// BOTH, EITHER or NEITHER whose second truth is a statement that hands its
// value on, the first a word (BOTH X SAME A B).
template <TruthOfTwo kTruth>
bool FusedWordAndTaken(Host& host, CachedWord* args, size_t count) {
  ArgumentList& a = host.interp.args;
  // Room for the value and the word; no "&" below the value.
  if (a.count > ArgumentList::kMax - 2 || JoinBelow(a)) return false;
  Value value;
  if (!args[-1].value(host, args, count, value)) return false;
  // The word's fetch would join a value that is "&"; a procedure body
  // would run when fetched.
  if (value.Is('&') || value.StartsWith(kKeywordMark)) return false;
  CachedWord& word = args[-2];
  const Value* first = DirectValue(host, word);
  if (!first) return false;
  NoteNameWord(a, size_t(a.count) + 2, word);
  PushValue(host, kTruth(IsTrue(*first), IsTrue(value)) ? host.control.true_value
                                                        : host.control.false_value);
  return true;
}

}  // namespace

DirectForm TruthFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                          size_t) {
  static const int if_index = KeywordIndex("IF");
  static const int case_index = KeywordIndex("CASE");
  static const int not_index = KeywordIndex("NOT");
  static const int both = KeywordIndex("BOTH");
  static const int either = KeywordIndex("EITHER");
  static const int neither = KeywordIndex("NEITHER");
  if (!keyword->value) return nullptr;
  int index = left->kind;
  if (left_count == 0) {
    if (index == if_index) return FusedSteer<IfTruth>;
    if (index == case_index) return FusedSteer<CaseTruth>;
    if (index == not_index) return FusedNot;
    return nullptr;
  }
  if (left_count == 1 && IsTakenWord(left[1])) {
    if (index == both) return FusedWordAndTaken<BothTruth>;
    if (index == either) return FusedWordAndTaken<EitherTruth>;
    if (index == neither) return FusedWordAndTaken<NeitherTruth>;
  }
  return nullptr;
}

namespace {

// WHILE (kWhile) or UNTIL, then a statement that hands its value on
// (WHILE CALC J < 100): the condition taken as the handler fetches it.
template <bool kWhile>
bool FusedRepeat(Host& host, CachedWord* args, size_t count) {
  ArgumentList& a = host.interp.args;
  // Room for the value; no "&" below it (the fetch would join it).
  if (a.count >= ArgumentList::kMax || JoinBelow(a)) return false;
  Value value;
  if (!args[-1].value(host, args, count, value)) return false;
  // A procedure body would run when fetched.
  if (value.StartsWith(kKeywordMark)) return false;
  if (IsTrue(value) == kWhile) {
    RepeatLoopBody(host, 1);
  } else {
    PopLoop(host, 1);
  }
  return true;
}

}  // namespace

DirectForm ControlFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                            size_t) {
  static const int while_index = KeywordIndex("WHILE");
  static const int until_index = KeywordIndex("UNTIL");
  if (left_count != 0 || !keyword->value) return nullptr;
  if (left->kind == while_index) return FusedRepeat<true>;
  if (left->kind == until_index) return FusedRepeat<false>;
  return nullptr;
}

}  // namespace vortan
