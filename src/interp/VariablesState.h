// The variable table and the session text table: the named values scripts
// share for the life of the host process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/TextMarks.h"
#include "text/Value.h"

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
  std::vector<std::string> names = std::vector<std::string>(kMax + 1);  // `VariableNames`
  std::vector<Value> values = std::vector<Value>(kMax + 1);             // `VariableValues`
  int count = 0;                                                        // `VariableCount`
  std::vector<TextMarks> marks = std::vector<TextMarks>(kMax + 1);      // the caller's bytes
  // Raised whenever slots are added, removed or moved, so a remembered slot
  // can be trusted while it is unchanged.
  uint32_t generation = 1;
  std::unordered_map<std::string, int, StringHash, std::equal_to<>> index;

  // The slot of an exact (already normalised) name, 0 when none.
  int Find(std::string_view name) const;
  // Sets the value of an exact name, appending a slot when it is new;
  // raises 9 when the table is full. Returns the slot.
  int Set(std::string_view name, Value value, TextMarks value_marks = {});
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

}  // namespace vortan
