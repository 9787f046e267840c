// The one-field editor and the form of variables that INPUT FIELDS edits.
#include "term/FieldEditor.h"

#include <algorithm>

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Console.h"
#include "term/GetKey.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenFields.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// Only the blank itself counts. A text of nothing but blanks has no last other character, so it is
// erased whole.
void TrimTrailingBlanks(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
}

// The variable an entry names: its name without the blank and NUL padding.
std::string EntryName(const ScreenField& field) {
  std::string name = field.name;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// For an all-blank text the search gives npos, which the minimum turns into the full length, so
// the result is empty.
std::string WithoutLeadingBlanks(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

// A key that leaves the field, or -1.
int ExitFor(const std::string& key) {
  if (key == "\r") return kExitEnter;
  if (key == "\t") return kExitTab;
  if (key == "\x0e") return kExitSave;
  if (key == "\x1b") return kExitEscape;
  // GetKey hands over an extended key as NUL and its scan code. Any other key of several bytes,
  // such as an unrecognised escape sequence, is no exit.
  if (key.size() == 2 && key[0] == '\0') {
    switch (key[1]) {
      case scan::kDown:
        return kExitDown;
      case scan::kShiftTab:
        return kExitPrevious;
      case scan::kUp:
        return kExitUp;
      case scan::kF10:
      case scan::kCtrlEnd:
        return kExitSave;
      default:
        break;
    }
  }
  return -1;
}

}  // namespace

int FormLength(const ScreenFieldTable& table) {
  // Entries count from 1, so n + 1 is the next one to test. Widths 10, 5, 0 give 2.
  int n = 0;
  while (n < ScreenFieldTable::kMax && table.entries[size_t(n + 1)].width != 0) ++n;
  return n;
}

void OutputData(Host& host, const std::string& text) {
  OutputText(host, text, TextMarks::Whole(text.size()));
}

std::string EditField(Host& host, int row, int column, int width, int foreground, int background,
                      std::string& text, bool& insert, bool numeric, int& exit_code) {
  int saved_attribute = host.console.TextAttribute();
  exit_code = kExitEnter;
  // Copied before the loop cuts the text to the width, so Escape brings back even the part that
  // did not fit.
  const std::string saved_text = text;
  // While this holds, a printable key replaces the whole text. A control or cursor key clears it,
  // and the old text is then edited in place: on "100" a 7 gives "7", but Home and then 7 gives
  // "7100" in insert mode.
  bool first_key = true;
  size_t offset = 0;
  const size_t limit = size_t(std::max(width, 0));
  // A width of zero is kept apart, because subtracting from an unsigned zero would wrap round.
  const size_t last = limit == 0 ? 0 : limit - 1;
  PositionCursor(host, row, column);
  SetColours(host, foreground, background);
  OutputText(host, std::string(limit, ' '));
  for (;;) {
    if (text.size() > limit) text.resize(limit);
    PositionCursor(host, row, column);
    // Drawn over the whole area, so a character deleted does not stay in
    // sight past the new end of the text.
    std::string shown = text;
    shown.resize(limit, ' ');
    OutputData(host, shown);
    PositionCursor(host, row, column + int(offset));
    std::string key = GetKey(host);
    // Unsigned, so that a decoded character above 127 counts as printable and not as a negative
    // code.
    unsigned char code = static_cast<unsigned char>(key[0]);
    if (code < 31) first_key = false;
    if (key.size() == 1 && code > 31) {
      // Refused before the first-key test, so a stray letter does not wipe the old number.
      if (numeric && code > 62) continue;
      if (first_key) {
        text = key;
        offset = 1;
        first_key = false;
        continue;
      }
      bool placed = false;
      if (insert) {
        if (text.size() > offset) {
          // Trailing blanks give way to the new character, so a field padded to its width still
          // has room. Trimming can leave the text shorter than the offset, hence the minimum
          // below. A field full of other characters takes nothing.
          TrimTrailingBlanks(text);
          if (text.size() < limit) {
            text.insert(std::min(offset, text.size()), key);
            placed = true;
          }
        } else {
          text += key;
          placed = true;
        }
      } else if (offset < text.size()) {
        text[offset] = key[0];
        placed = true;
      } else {
        text += key;
        placed = true;
      }
      // The cursor stops on the last cell: with width 5 it stays at offset 4, where overwriting
      // replaces the fifth character again.
      if (placed) offset = std::min(offset + 1, last);
      continue;
    }
    if (key.size() == 2 && key[0] == '\0') {
      switch (key[1]) {
        case scan::kLeft:
          if (offset > 0) --offset;
          continue;
        case scan::kRight:
          if (offset != last) ++offset;
          // Moving right past the end pads with a blank, so the next character lands under the
          // cursor.
          if (text.size() < offset) text += ' ';
          continue;
        case scan::kHome:
          offset = 0;
          continue;
        case scan::kEnd:
          TrimTrailingBlanks(text);
          offset = text.size();
          // A full field has no cell after its text, so the cursor goes on the last character.
          if (offset >= limit && offset > 0) offset = limit - 1;
          continue;
        case scan::kInsert:
          insert = !insert;
          continue;
        case scan::kDelete:
          if (offset < text.size()) text.erase(offset, 1);
          continue;
        default:
          break;
      }
    }
    if (key == "\b") {
      if (offset > 0) {
        // The cursor can stand beyond the text; then only the cursor moves.
        if (offset - 1 < text.size()) text.erase(offset - 1, 1);
        --offset;
      }
      continue;
    }
    int exit = ExitFor(key);
    if (exit < 0) continue;
    exit_code = exit;
    if (exit == kExitEscape) text = saved_text;
    break;
  }
  // The attribute holds background times 16 plus foreground: 67 splits into 3 and 4.
  SetColours(host, saved_attribute % 16, saved_attribute / 16);
  std::string result = text;
  TrimTrailingBlanks(result);
  return result;
}

void InputFields(Host& host) {
  const ScreenFieldTable& table = host.screen_fields;
  int count = FormLength(table);
  for (int i = 1; i <= count; ++i) {
    const ScreenField& f = table.entries[size_t(i)];
    PositionCursor(host, f.row, f.column);
    SetColours(host, 3, 4);
    OutputData(host, FieldLabel(f));
    // Sent without marks, unlike the label, so that it runs as an at-function.
    OutputText(host, "@SCP()");
    SetColours(host, f.foreground, f.background);
    OutputText(host, std::string(f.width, ' '));
    OutputText(host, "@RCP()");
    std::string value = LookupVariable(host, EntryName(f));
    OutputData(host, f.type == 'N' ? WithoutLeadingBlanks(value) : value);
  }
  int current = 1;
  while (current <= count) {
    const ScreenField& f = table.entries[size_t(current)];
    PositionCursor(host, f.row, f.column);
    SetColours(host, 3, 4);
    OutputData(host, FieldLabel(f));
    // The input area starts where the label ended, so the cursor is read after the label is drawn
    // and before anything else moves it.
    int row = LocalCursorRow(host);
    int column = LocalCursorColumn(host);
    std::string name = EntryName(f);
    bool numeric = f.type == 'N';
    // Looked up on every visit, so going back to a field shows what was last stored.
    std::string text = LookupVariable(host, name);
    if (numeric) text = WithoutLeadingBlanks(text);
    bool insert = true;
    int exit_code = 0;
    std::string edited = EditField(host, row, column, f.width, f.foreground, f.background, text,
                                   insert, numeric, exit_code);
    if (numeric) {
      AssignVariable(host, name, NumberText(NumericValue(edited)));
    } else {
      // The marks take their size before the text is moved away.
      TextMarks marks = TextMarks::Whole(edited.size());
      AssignVariable(host, name, std::move(edited), std::move(marks));
    }
    // Each field is stored as it is left, so Escape undoes only the current one; earlier edits
    // stay.
    if (exit_code == kExitSave || exit_code == kExitEscape) {
      PushArgument(host, exit_code == kExitSave ? "-1" : "0");
      break;
    }
    if (exit_code == kExitEnter || exit_code == kExitDown || exit_code == kExitTab) {
      // Leaving the last field forwards counts as saving: with three fields, current becomes 4 and
      // the loop ends.
      if (++current > count) PushArgument(host, "-1");
    } else if (exit_code == kExitPrevious || exit_code == kExitUp) {
      // On the first field there is nowhere to go back to, so it is edited again.
      if (current > 1) --current;
    }
  }
  SetColours(host, 3, 4);
}

}  // namespace vortan
