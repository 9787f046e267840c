// What the screen form shows of a field: its label.
#pragma once

#include <string>

#include "term/ScreenFieldsState.h"

namespace vortan {

// The label shown before a field: the name without trailing blanks and
// NULs, the part after its first "." when it has one, then ":".
inline std::string FieldLabel(const ScreenField& field) {
  std::string name = field.name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  return name + ":";
}

}  // namespace vortan
