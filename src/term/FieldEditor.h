// The field editor every screen form uses (INPUT FIELDS, VIEW, EDIT,
// APPEND), its exit codes, and INPUT FIELDS itself: the form of variables.
#pragma once

#include <string>

#include "term/ScreenFieldsState.h"

namespace vortan {

struct Host;

// How a field was left, and what the form does next.
enum FieldExit : int {
  kExitEnter = 0,     // next field
  kExitDown = 2,      // next field
  kExitPrevious = 4,  // Shift-Tab: previous field
  kExitEscape = 5,    // leave; the value is restored
  kExitTab = 6,       // next field
  kExitUp = 8,        // previous field
  kExitSave = 10,     // F10, Ctrl-End or Ctrl-N: leave and save
};

// Edits `text` in an input area of `width` at (row, column) drawn in the
// given colours. `text` keeps the final text; the result is that text
// without trailing blanks. `insert` is toggled by the Insert key; a
// numeric field takes only blanks, punctuation, digits and ":" to ">".
std::string EditField(Host& host, int row, int column, int width, int foreground, int background,
                      std::string& text, bool& insert, bool numeric, int& exit_code);

// The entries of the form: 1 up to, not including, the first of width 0.
int FormLength(const ScreenFieldTable& table);

// Shows `text` as it is: a field's contents are data, never expanded.
void OutputData(Host& host, const std::string& text);

// INPUT FIELDS: shows every entry of the form with its variable's value,
// edits them in turn and pushes "-1" when saved, "0" when left with ESC
// (nothing when the form is empty).
void InputFields(Host& host);

}  // namespace vortan
