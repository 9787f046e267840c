// Statement dispatch: the argument list, the loop stacks, the line state
// and `InterpretLine`, which walks a tokenized line from right to left and
// runs each keyword's handler through the keyword table.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/Host.h"
#include "interp/InterpState.h"
#include "text/TextMarks.h"

namespace vortan {

struct Host;

constexpr char kKeywordMark = '\x02';
constexpr int kKeywordCount = 309;

// Where the next argument's name was found, when known.
struct SlotHint {
  int32_t slot = 0;
  uint32_t generation = 0;
};

// Nested execution deeper than this is refused with error 201.
constexpr int kMaxNesting = 64;

void InterpretLine(Host& host, std::string line);
// Interprets program line `number` of the store, which is pre-tokenized,
// through the line cache.
void InterpretProgramLine(Host& host, int number);
// Interprets program line `number` of the store, which holds source, as the
// run loop does (tokenize, then interpret), tokenizing it only once.
void InterpretSourceLine(Host& host, int number);
// The run loop's inner round, called after a program line ran at the top:
// the lines that follow, one after another, each as the loop's round would
// run it (host/RunLoop.cpp), while nothing else is due: no restart
// request, no CONNECT device to show, no stop asked for, line execution
// on, and each next line one that holds a statement. Output is flushed
// only when something was written. Returns true having stepped to a line
// the full round must take (from its flush on), false when the line just
// run still needs the round's ending. An error leaves everything as the
// round leaves it: the line's number noted, the counter on it.
bool InterpretFollowingLines(Host& host);
void ExecuteStatement(Host& host, std::string text);
// Runs the procedure body `body` (a text that begins with the keyword
// mark) as fetching it as an argument does: one repeat of a bounded host,
// one level of nesting, its words found again by where its bytes are.
void RunProcedureBody(Host& host, const Value& body);
// The direct form of CALL of a plain name (interp/DirectForms.h), when its
// variable holds a procedure body: the body runs as the fetch runs it, its
// words kept with the CALL keyword word and known again while the
// variable holds the same value, so a call repeated finds them without a
// look at the text.
bool DirectCallBody(Host& host, CachedWord* args, size_t count);

// The fetches and pushes below are inline: most arguments take a few
// tests, and the rest goes to the whole fetch (see the end of this file).
inline std::string FetchArgument(Host& host);
// Fetches the next argument of a statement that wants only its word, as
// the name to assign to: the value is dropped, and a field whose record is
// gone is left for the assignment to report.
inline void FetchTargetArgument(Host& host);
// The same as FetchArgument, giving the caller's bytes of the value too.
inline std::string FetchArgument(Host& host, TextMarks& marks);
// The same as FetchArgument, as the shared value: no copy of its text, and
// its number read at most once.
inline Value FetchValue(Host& host);
inline Value FetchValue(Host& host, TextMarks& marks);
// Pushes a result; its marks follow the running statement's caller frame.
inline void PushArgument(Host& host, std::string text);
void PushArgument(Host& host, std::string text, TextMarks marks);
inline void PushValue(Host& host, Value value);
// Caller text the running statement has read: a typed line, a key.
void NoteCallerText(Host& host, const std::string& text);
// The marks of a value the running statement makes (see `CallerFrame`).
TextMarks DerivedMarks(const Host& host, const std::string& value);
// The marks of a value equal to one the running statement took in; none
// for any other text.
TextMarks SeenMarks(const Host& host, const std::string& text);
// The raw word of the next argument (`ArgWords` at the top), read before
// fetching it by statements that assign to a variable.
inline const std::string& NextArgumentWord(Host& host);
// The raw word argument slot `slot` holds (1 to `ArgCount` and beyond: a
// slot keeps its word until a name is pushed there again).
inline const std::string& ArgumentWord(const Host& host, int slot);
inline SlotHint NextArgumentSlot(const Host& host);
inline bool ArgumentsLeft(const Host& host);
void ClearArguments(Host& host);

void PushLoop(Host& host, int stack, std::string text);
std::string PopLoop(Host& host, int stack);

// The words to the left of the keyword being run; a handler may replace it.
std::string RemainingLine(const Host& host);
void ReplaceRemainingLine(Host& host, std::string text);
// The same, copying `text` into the line's own buffer (no allocation once
// the buffer is large enough): for a loop that repeats its body.
void ReplaceRemainingLineFrom(Host& host, std::string_view text);
// The same with the body on top of loop stack `stack`, as WHILE and UNTIL
// repeat it: a body repeated again is neither copied nor compared.
void RepeatLoopBody(Host& host, int stack);

namespace detail {

// The whole fetch, for an argument that is not taken as it stands; the
// marks of the value go to `out` when given, and into the running
// statement's frame when `take_in`.
std::string FetchText(Host& host, TextMarks* out);
Value FetchShared(Host& host, TextMarks* out, bool take_in);
// The whole push: the argument limit, and the marks of a statement that
// took in caller text.
void PushWhole(Host& host, Value value);

// The argument at the top is taken as it is, which is nearly always so: no
// "&" below it, no procedure body, no caller text, no missing record. The
// fetch then has nothing else to do.
inline bool TakenAsItIs(const ArgumentList& a, int top) {
  assert(a.count >= 0 && a.count <= ArgumentList::kMax);
  return top > 0 && a.slots[size_t(top)] != kRecordMissing && a.marks[size_t(top)].empty() &&
         !a.values[size_t(top)].StartsWith(kKeywordMark) &&
         (top == 1 || !a.values[size_t(top) - 1].Is('&'));
}

}  // namespace detail

inline std::string FetchArgument(Host& host) {
  ArgumentList& a = host.interp.args;
  int top = a.count;
  if (detail::TakenAsItIs(a, top)) {
    a.count = top - 1;
    return a.values[size_t(top)].TakeText();
  }
  return detail::FetchText(host, nullptr);
}

inline std::string FetchArgument(Host& host, TextMarks& marks) {
  ArgumentList& a = host.interp.args;
  int top = a.count;
  if (detail::TakenAsItIs(a, top)) {
    marks.clear();
    a.count = top - 1;
    return a.values[size_t(top)].TakeText();
  }
  return detail::FetchText(host, &marks);
}

inline Value FetchValue(Host& host) {
  ArgumentList& a = host.interp.args;
  int top = a.count;
  if (detail::TakenAsItIs(a, top)) {
    a.count = top - 1;
    return std::move(a.values[size_t(top)]);
  }
  return detail::FetchShared(host, nullptr, true);
}

inline Value FetchValue(Host& host, TextMarks& marks) {
  ArgumentList& a = host.interp.args;
  int top = a.count;
  if (detail::TakenAsItIs(a, top)) {
    marks.clear();
    a.count = top - 1;
    return std::move(a.values[size_t(top)]);
  }
  return detail::FetchShared(host, &marks, true);
}

inline void FetchTargetArgument(Host& host) {
  ArgumentList& a = host.interp.args;
  if (a.count > 0 && a.slots[size_t(a.count)] == kRecordMissing) a.slots[size_t(a.count)] = 0;
  int top = a.count;
  if (detail::TakenAsItIs(a, top)) {
    a.count = top - 1;
    a.values[size_t(top)].clear();
    return;
  }
  // The old value is dropped, not taken in: it marks nothing the statement
  // makes.
  detail::FetchShared(host, nullptr, false);
}

inline void PushValue(Host& host, Value value) {
  ArgumentList& a = host.interp.args;
  assert(a.count >= 0);
  if (a.count >= ArgumentList::kMax || host.interp.caller.TookIn()) {
    detail::PushWhole(host, std::move(value));
    return;
  }
  size_t top = size_t(++a.count);
  a.values[top] = std::move(value);
  a.slots[top] = 0;
  a.marks[top].clear();
}

inline void PushArgument(Host& host, std::string text) {
  PushValue(host, Value(std::move(text)));
}

inline const std::string& ArgumentWord(const Host& host, int slot) {
  const ArgumentList& a = host.interp.args;
  assert(slot >= 0 && slot <= ArgumentList::kMax);
  const Value& shared = a.word_refs[size_t(slot)];
  return shared.empty() ? a.words[size_t(slot)] : shared.text();
}

inline const std::string& NextArgumentWord(Host& host) {
  const ArgumentList& a = host.interp.args;
  assert(a.count >= 0 && a.count <= ArgumentList::kMax);
  return ArgumentWord(host, a.count);
}

inline SlotHint NextArgumentSlot(const Host& host) {
  const ArgumentList& a = host.interp.args;
  if (a.count <= 0) return {};
  return {a.slots[size_t(a.count)], a.slot_generations[size_t(a.count)]};
}

inline bool ArgumentsLeft(const Host& host) {
  return host.interp.args.count > 0;
}

}  // namespace vortan
