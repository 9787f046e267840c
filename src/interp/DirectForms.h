// Direct forms: a statement of a cached line run straight from the words
// the cache holds for it, as pushing them and running its handler would,
// without taking the argument list's round trip.
//
// The walk pushes the words between two keywords and runs the keyword on
// their left. When the cache was built, a keyword whose handler has a
// direct form for the words to its right was given that form; the walk
// calls it instead, and when it declines, pushes the words and runs the
// handler as before. A form must leave everything as the push and the
// handler would: variables, output, errors and their order, the argument
// list (values, marks and slot hints up to its count) and the word kept
// in each slot a name would have been pushed into (`NoteNameWord`).
#pragma once

#include <cstddef>

#include "host/Host.h"
#include "interp/Interpreter.h"

namespace vortan {

struct CachedWord;

// A `DirectForm` (InterpState.h) runs the keyword with the `count` words to
// its right: args[0] is the word next to the keyword (pushed last, so at
// the top when the handler would run) and args[count - 1] the rightmost.
// It returns false, having changed nothing, when it cannot tell that it
// would do what the push and the handler do: the walk then takes the
// generic way. The walk calls a form only while no running statement has
// taken in caller text, with word execution on and no trace; state.end is
// set for the keyword as for its handler. A form never changes what the
// run loop looks at between lines besides the counter and line execution
// (a restart request, whether the program runs, tracing, the CONNECT
// device, the store's lines, the tokenizer's numbering): the inner round
// trusts them to stand while no handler runs, and checks it in the debug
// build. A statement that changes them is left to its handler.

// The form of keyword `index` for `count` words like `args` (their kinds
// and texts are known; their variable slots are not yet), or nullptr.
// Asked once per keyword when a line's cache is built. Each file of
// statements answers for its own keywords.
DirectForm FindDirectForm(int index, const CachedWord* args, size_t count);
DirectForm VariableDirectForm(int index, const CachedWord* args, size_t count);  // Variables.cpp
DirectForm StringDirectForm(int index, const CachedWord* args, size_t count);    // Strings.cpp
DirectForm ControlDirectForm(int index, const CachedWord* args, size_t count);   // ControlFlow.cpp
DirectForm TruthDirectForm(int index, const CachedWord* args, size_t count);     // ControlFlow.cpp
DirectForm CalcDirectForm(int index, const CachedWord* args, size_t count);      // Arithmetic.cpp
DirectForm OutputDirectForm(int index, const CachedWord* args,
                            size_t count);  // OutputStatements.cpp

// Value forms and fused forms: a statement whose value the statement on its
// left takes at once ("SET N LEN S", "IF CALC I < 10", "WHILE SAME A B")
// need not push it and fetch it back.
//
// A `ValueForm` (InterpState.h) of keyword K does all K's direct form does,
// except that the value K would push (into slot count + 1, with no slot
// hint and no marks) is handed in `out` and the list's count is left as it
// was. Like a direct form it returns false, having changed nothing, when
// it is not sure; it also declines when its value would carry caller marks.
// It may be run and its value then dropped (the fused form declined after
// it): so besides raising what K raises, it may change nothing but what
// running K again changes the same way (the words its names leave in their
// slots). The direct form of K is best written as its value form and a push.
//
// A fused form of keyword P on the left of K (P's pushes lie between
// them) runs K's value form and then P with that value as the value K
// would have left at the top, P's own words pushed above it. It is kept
// with K and called by the walk, when K is reached, with K's words
// (args[-1] is K's keyword word, P's words are further left, P's keyword at
// args[-2 - P's count]). It returns false, having changed nothing but what
// a value form may change, when it cannot run both as the pushes and the
// handlers would (then K's direct form or handler runs, and P after it):
// among others when P's fetch would join ("&" below) or run a procedure
// body (the value starts with the keyword mark). On true the walk passes
// over P and its words.
//
// The value form of keyword `index` for `count` words like `args`, or
// nullptr. Asked once per keyword when a line's cache is built, after its
// direct form.
ValueForm FindValueForm(int index, const CachedWord* args, size_t count);
ValueForm StringValueForm(int index, const CachedWord* args, size_t count);  // Strings.cpp
ValueForm TruthValueForm(int index, const CachedWord* args, size_t count);   // ControlFlow.cpp
ValueForm CalcValueForm(int index, const CachedWord* args, size_t count);    // Arithmetic.cpp

// The fused form for keyword word `left` with its `left_count` pushes
// (left[1] .. left[left_count]), followed by keyword word `keyword` (whose
// value form, if any, is already in keyword->value) with its `count` words,
// or nullptr. Each file of statements answers for its own left keywords.
DirectForm FindFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                         size_t count);
DirectForm VariableFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                             size_t count);  // Variables.cpp
DirectForm TruthFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                          size_t count);  // ControlFlow.cpp
DirectForm ControlFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                            size_t count);  // ControlFlow.cpp

// The empty value a name without a variable pushes: made before any code
// runs (its constructor is a constant one), so reading it is a load.
inline constinit const Value kEmptyArgument;
inline const Value& EmptyValue() {
  return kEmptyArgument;
}

// True when pushing a name word can only push its variable's value (no
// field of an open table can answer for it).
inline bool PlainNamesAreVariables(const Host& host) {
  return !host.field_lookup ||
         (host.field_lookup == host.table_only_lookup && !host.database.table_open);
}

// The value word `w` pushes, when pushing it is only that and fetching it
// again gives the same value: a plain name's variable (or the empty value)
// with no caller marks and no procedure body in it, while no field lookup
// stands in the way. nullptr otherwise. A literal word gives its own value.
// Keeps the slot found in the word, as the walk does.
inline const Value* DirectValue(Host& host, CachedWord& w) {
  if (w.kind == kLiteralWord) return &w.text;
  if (w.kind != kNameWord || !PlainNamesAreVariables(host)) return nullptr;
  VariableTable& t = host.variables;
  if (w.generation != t.generation) {
    w.slot = t.Find(w.text.text());
    w.generation = t.generation;
  }
  if (!w.slot) return &EmptyValue();
  const Value& v = t.values[size_t(w.slot)];
  if (!t.marks[size_t(w.slot)].empty() || v.StartsWith(kKeywordMark)) return nullptr;
  return &v;
}

// What pushing word `w` into argument slot `slot` leaves there for later
// statements besides its value: a name's word (a literal leaves none).
inline void NoteNameWord(ArgumentList& a, size_t slot, const CachedWord& w) {
  if (w.kind != kLiteralWord && !a.word_refs[slot].SharesWith(w.text)) a.word_refs[slot] = w.text;
}

// True when the value at the top of the argument list is "&": a value
// fetched from just above it would be joined with what lies below.
inline bool JoinBelow(const ArgumentList& a) {
  return a.count > 0 && a.values[size_t(a.count)].Is('&');
}

}  // namespace vortan
