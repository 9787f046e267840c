// The variable table, record maps, the session text table and the COMMON
// file: the named values scripts share for the life of the host process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/TextMarks.h"

namespace vortan {

struct Host;

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Slots 1 to 2048 in creation order; the first slot with a name wins. The
// index beside the table maps a name to that first slot, so lookups do not
// scan; slot order stays the observable behaviour.
struct VariableTable {
  static constexpr int kMax = 2048;
  std::vector<std::string> names = std::vector<std::string>(kMax + 1);   // `VariableNames`
  std::vector<std::string> values = std::vector<std::string>(kMax + 1);  // `VariableValues`
  int count = 0;                                                         // `VariableCount`
  std::vector<TextMarks> marks = std::vector<TextMarks>(kMax + 1);       // the caller's bytes
  // Raised whenever slots are added, removed or moved, so a remembered slot
  // can be trusted while it is unchanged.
  uint32_t generation = 1;
  std::unordered_map<std::string, int, StringHash, std::equal_to<>> index;

  // The slot of an exact (already normalised) name, 0 when none.
  int Find(std::string_view name) const;
  // Sets the value of an exact name, appending a slot when it is new;
  // raises 9 when the table is full. Returns the slot.
  int Set(std::string_view name, std::string value, TextMarks value_marks = {});
  void RemoveSlot(int slot);
  void Clear();
  void Reindex();
};

struct SessionTexts {
  static constexpr int kMax = 64;
  std::array<std::string, kMax + 1> entries;
  std::array<TextMarks, kMax + 1> marks;  // the caller's bytes of each entry
};

// Hooks through which plain names reach the fields of an open table; both
// return false when no table is open or no field has the name.
using FieldLookupHook = bool (*)(Host&, const std::string& name, std::string& value);
using FieldAssignHook = bool (*)(Host&, const std::string& name, const std::string& value);

// `marks`, when given, receives the caller's bytes of the value.
std::string LookupVariable(Host& host, std::string_view name, TextMarks* marks = nullptr);
// The lookup of a name word for the argument list: the same, except that a
// record field whose record variable is gone gives the empty text and sets
// `record_missing` instead of raising, so that a statement assigning to the
// field reports the assignment's error; fetching the value raises the
// lookup's (RaiseRecordMissing).
std::string LookupArgumentValue(Host& host, std::string_view name, bool& record_missing,
                                TextMarks* marks = nullptr);
[[noreturn]] void RaiseRecordMissing();
// True when `name` is looked up as it stands: upper case, no blanks at its
// ends, no NUL and no "." (no normalising, not a record field).
bool IsPlainName(std::string_view name);
// The value's marks follow the running statement's caller frame
// (interp/Interpreter.h) unless they are given.
void AssignVariable(Host& host, std::string_view name, std::string value);
struct SlotHint;
void AssignVariable(Host& host, std::string_view name, std::string value, TextMarks marks,
                    const SlotHint* hint = nullptr);
// The same, trusting `hint` (where the name's argument was found) while the
// table is unchanged since; otherwise as above.
void AssignVariable(Host& host, std::string_view name, std::string value, const SlotHint& hint);
void DeleteVariable(Host& host, std::string_view name);
void DeleteVariablesByPrefix(Host& host, std::string_view prefix);

// Four bytes: offset (1-based) and length, 16-bit little-endian signed.
std::string MapDescriptor(int offset, int length);

// The COMMON file lookup of in-line references: the value of the first
// record whose name begins with `name` + "=", blanks trimmed; empty when
// none. The file is created empty when missing.
std::string CommonLookup(Host& host, std::string_view name);

}  // namespace vortan
