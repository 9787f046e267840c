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

// SAME of two words: their values compared as the handler's fetches give
// them.
bool DirectSameWords(Host& host, CachedWord* args, size_t) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  PushTruth(host, *v[0] == *v[1]);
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

}  // namespace

// The direct forms of the truth statements (interp/DirectForms.h).
DirectForm TruthDirectForm(int index, const CachedWord* args, size_t count) {
  static const int same = KeywordIndex("SAME");
  static const int equals = KeywordIndex("EQUALS");
  if (index == same || index == equals) {
    if (count == 2 && IsTakenWord(args[0]) && IsTakenWord(args[1])) return DirectSameWords;
    if (count == 1 && IsTakenWord(args[0])) return DirectSameWordAndResult;
  }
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

// CALL of a name whose variable holds a procedure body: the body runs as
// the fetch runs it, and the empty text the fetch leaves is executed.
bool DirectCall(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& w = args[0];
  if (w.kind != kNameWord || !PlainNamesAreVariables(host) || a.count >= ArgumentList::kMax ||
      JoinBelow(a))
    return false;
  VariableTable& t = host.variables;
  if (w.generation != t.generation) {
    w.slot = t.Find(w.text.text());
    w.generation = t.generation;
  }
  if (!w.slot || !t.marks[size_t(w.slot)].empty() ||
      !t.values[size_t(w.slot)].StartsWith(kKeywordMark))
    return false;
  NoteNameWord(a, size_t(a.count) + 1, w);
  // Held while it runs: the body may change the variable that holds it.
  Value body = t.values[size_t(w.slot)];
  RunProcedureBody(host, body);
  ExecuteStatement(host, std::string());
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
  if (count == 1 && args[0].kind == kNameWord && index == call) return DirectCall;
  return nullptr;
}

ValueForm TruthValueForm(int, const CachedWord*, size_t) {
  return nullptr;
}

DirectForm TruthFusedForm(const CachedWord*, size_t, const CachedWord*, size_t) {
  return nullptr;
}

DirectForm ControlFusedForm(const CachedWord*, size_t, const CachedWord*, size_t) {
  return nullptr;
}

}  // namespace vortan
