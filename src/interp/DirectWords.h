// The words of a direct form that its handler would fetch back one by
// one, each taken as it stands (interp/DirectForms.h): what the variable,
// string and truth statements' forms share.
#pragma once

#include <cstddef>

#include "interp/DirectForms.h"

namespace vortan {

// The values of the `n` words args[0..n) that a handler would fetch in
// that order once they are pushed, when each fetch only takes its word's
// value: room on the list for the pushes, no "&" for a fetch to join (at
// the top of the list below the last word, or a word's own value below
// the one fetched before it), and every word a literal or a plain
// variable. False, having changed nothing, otherwise.
inline bool TakeWords(Host& host, CachedWord* args, size_t n, const Value** values) {
  ArgumentList& a = host.interp.args;
  if (a.count > ArgumentList::kMax - int(n) || JoinBelow(a)) return false;
  for (size_t k = 0; k < n; ++k) {
    values[k] = DirectValue(host, args[k]);
    if (!values[k] || (k > 0 && values[k]->Is('&'))) return false;
  }
  return true;
}

// The words the pushes of args[0..n) leave in their argument slots.
inline void NoteWords(ArgumentList& a, const CachedWord* args, size_t n) {
  for (size_t k = 0; k < n; ++k) NoteNameWord(a, size_t(a.count) + n - k, args[k]);
}

// True when the word is a literal or a plain name: a word TakeWords may take.
inline bool IsTakenWord(const CachedWord& w) {
  return w.kind == kLiteralWord || w.kind == kNameWord;
}

}  // namespace vortan
