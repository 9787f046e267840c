// Statement dispatch: the argument list, the loop stacks, the line state
// and `InterpretLine`, which walks a tokenized line from right to left and
// runs each keyword's handler through the keyword table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
void ExecuteStatement(Host& host, std::string text);

std::string FetchArgument(Host& host);
// Fetches the next argument of a statement that wants only its word, as
// the name to assign to: the value is dropped, and a field whose record is
// gone is left for the assignment to report.
void FetchTargetArgument(Host& host);
// The same as FetchArgument, giving the caller's bytes of the value too.
std::string FetchArgument(Host& host, TextMarks& marks);
// The same as FetchArgument, as the shared value: no copy of its text, and
// its number read at most once.
Value FetchValue(Host& host);
Value FetchValue(Host& host, TextMarks& marks);
// Pushes a result; its marks follow the running statement's caller frame.
void PushArgument(Host& host, std::string text);
void PushArgument(Host& host, std::string text, TextMarks marks);
void PushValue(Host& host, Value value);
// Caller text the running statement has read: a typed line, a key.
void NoteCallerText(Host& host, const std::string& text);
// The marks of a value the running statement makes (see `CallerFrame`).
TextMarks DerivedMarks(const Host& host, const std::string& value);
// The marks of a value equal to one the running statement took in; none
// for any other text.
TextMarks SeenMarks(const Host& host, const std::string& text);
// The raw word of the next argument (`ArgWords` at the top), read before
// fetching it by statements that assign to a variable.
const std::string& NextArgumentWord(Host& host);
// The raw word argument slot `slot` holds (1 to `ArgCount` and beyond: a
// slot keeps its word until a name is pushed there again).
const std::string& ArgumentWord(const Host& host, int slot);
SlotHint NextArgumentSlot(const Host& host);
bool ArgumentsLeft(const Host& host);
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

}  // namespace vortan
