// The variable table, record maps, the session text table and the COMMON
// file: the named values scripts share for the life of the host process.
#pragma once

#include <string>
#include <string_view>

#include "interp/VariablesState.h"
#include "text/TextMarks.h"

namespace vortan {

struct Host;

// `marks`, when given, receives the caller's bytes of the value.
std::string LookupVariable(Host& host, std::string_view name, TextMarks* marks = nullptr);
// The lookup of a name word for the argument list: the same, except that a
// record field whose record variable is gone gives the empty text and sets
// `record_missing` instead of raising, so that a statement assigning to the
// field reports the assignment's error; fetching the value raises the
// lookup's (RaiseRecordMissing).
Value LookupArgumentValue(Host& host, std::string_view name, bool& record_missing,
                          TextMarks* marks = nullptr);
[[noreturn]] void RaiseRecordMissing();
// True when `name` is looked up as it stands: upper case, no blanks at its
// ends, no NUL and no "." (no normalising, not a record field).
bool IsPlainName(std::string_view name);
// The value's marks follow the running statement's caller frame
// (interp/Interpreter.h) unless they are given.
void AssignVariable(Host& host, std::string_view name, Value value);
struct SlotHint;
void AssignVariable(Host& host, std::string_view name, Value value, TextMarks marks,
                    const SlotHint* hint = nullptr);
// The same, trusting `hint` (where the name's argument was found) while the
// table is unchanged since; otherwise as above.
void AssignVariable(Host& host, std::string_view name, Value value, const SlotHint& hint);
void DeleteVariable(Host& host, std::string_view name);
void DeleteVariablesByPrefix(Host& host, std::string_view prefix);

// Four bytes: offset (1-based) and length, 16-bit little-endian signed.
std::string MapDescriptor(int offset, int length);

// The COMMON file lookup of in-line references: the value of the first
// record whose name begins with `name` + "=", blanks trimmed; empty when
// none. The file is created empty when missing.
std::string CommonLookup(Host& host, std::string_view name);

}  // namespace vortan
