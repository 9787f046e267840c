// `InterpretLine`, the default word handler, the argument list and the
// loop stacks.
#include "interp/Interpreter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "host/Host.h"
#include "host/RunLoop.h"
#include "interp/DirectForms.h"
#include "interp/Handlers.h"
#include "interp/Keywords.h"
#include "interp/Variables.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/StopSignal.h"
#include "program/Tokenizer.h"
#include "term/Output.h"
#include "text/CharSet.h"
#include "text/Number.h"

namespace vortan {

namespace {

// Blank, digits and ( ) < > ? + - * / & =: a word made only of these is a
// value of its own, not a name.
constexpr CharSet kLiteralChars(" 0123456789()<>?+-*/&=");

bool IsLiteralWord(std::string_view w) {
  return kLiteralChars.HoldsAll(w);
}

int KeywordNumber(std::string_view word) {
  // The mark alone or with digits: the numeric value of the digits.
  size_t i = 1;
  int value = 0;
  bool plain = word.size() > 1 && word.size() <= 4;
  for (; plain && i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') {
      plain = false;
      break;
    }
    value = value * 10 + (word[i] - '0');
  }
  if (plain) return value;
  double v = NumericValue(word.substr(1));
  if (!(v >= 0 && v <= kKeywordCount)) return -1;
  return int(std::nearbyint(v));
}

bool IsElseOrEndif(const Host& host, std::string_view word) {
  if (word == host.tokenized_else || word == host.tokenized_endif) return true;
  if (word.size() != 4 && word.size() != 5) return false;
  std::string upper = UpperText(word);
  return upper == "ELSE" || upper == "ENDIF";
}

// Each statement handler runs with a caller frame of its own.
struct FrameScope {
  CallerFrame& frame;
  size_t saved;
  explicit FrameScope(CallerFrame& f) : frame(f), saved(f.begin) { f.begin = f.seen.size(); }
  ~FrameScope() {
    if (frame.seen.size() > frame.begin) frame.seen.resize(frame.begin);
    frame.begin = std::min(saved, frame.seen.size());
  }
};

// What a handler took in while no statement around it had taken in any.
[[gnu::noinline]] void DropTakenIn(CallerFrame& f, size_t keep = 0) {
  f.seen.resize(keep);
  f.begin = keep;
}

[[gnu::noinline]] void RunHandlerInFrame(Host& host, int index) {
  FrameScope scope(host.interp.caller);
  Keyword(index).handler(host);
}

// While no running statement took in caller text, which is nearly always,
// the frame is the empty table: two tests and no scope. A handler that
// raises an error leaves what it took in to the next clearing of the
// arguments, or to the statement around it, which then errs towards marking.
inline void RunHandler(Host& host, int index, Handler handler) {
  CallerFrame& f = host.interp.caller;
  ++host.interp.handler_runs;
  if (!f.seen.empty()) {
    RunHandlerInFrame(host, index);
    return;
  }
  handler(host);
  if (!f.seen.empty()) DropTakenIn(f);
}

inline void RunHandler(Host& host, int index) {
  RunHandler(host, index, Keyword(index).handler);
}

void CopyMarks(TextMarks& to, const TextMarks& from) {
  if (from.empty()) {
    to.clear();
  } else {
    to = from;
  }
}

// The two ways a word that is no keyword goes onto the argument list, for
// the generic walk (`DefaultWordHandler`) and the cached program-line walk
// alike. Inline: they are the interpreter's innermost steps (the name
// lookup is left to the compiler, which keeps the cached walk as tight as
// it was written out). `Word` is the generic walk's std::string or the
// cache's view of the line, each copied the cheapest way.

// A word made of value characters is its own value.
template <typename Word>
[[gnu::always_inline]] inline void PushLiteralWord(ArgumentList& a, const Word& word) {
  ++a.count;
  size_t si = size_t(a.count);
  a.values[si] = Value(std::string_view(word));
  a.marks[si].clear();
  a.slots[si] = 0;
}

// Any other word is a name: its value, with the word kept for a statement
// that assigns to it. A record field whose record is gone is pushed
// without its lookup error (see Fetch).
// `shared`, when given, is the word as a cached value, kept by reference.
template <typename Word>
inline void PushNamedWord(Host& host, ArgumentList& a, const Word& word,
                          const Value* shared = nullptr) {
  bool record_missing = false;
  TextMarks marks;
  Value value = LookupArgumentValue(host, word, record_missing, &marks);
  ++a.count;
  size_t si = size_t(a.count);
  a.values[si] = std::move(value);
  a.marks[si] = std::move(marks);
  if (shared) {
    if (!a.word_refs[si].SharesWith(*shared)) a.word_refs[si] = *shared;
  } else {
    a.words[size_t(a.count)] = word;
    a.word_refs[si].clear();
  }
  a.slots[si] = record_missing ? kRecordMissing : 0;
}

struct LineScope {
  Host& host;
  LineState* saved;
  LineScope(Host& h, LineState* line) : host(h), saved(h.interp.line) {
    line->outer = saved;
    h.interp.line = line;
  }
  ~LineScope() { host.interp.line = saved; }
};

// The generic walk over the words of state.text[0, end), right to left.
void RunWords(Host& host, LineState& state) {
  InterpState& in = host.interp;
  while (state.end > 0) {
    size_t blank = state.text.rfind(' ', state.end - 1);
    if (blank == std::string_view::npos) {
      state.word.assign(state.text.substr(0, state.end));
      state.end = 0;
    } else {
      state.word.assign(state.text.substr(blank + 1, state.end - blank - 1));
      state.end = blank;
    }
    if (in.word_execution) {
      if (in.trace_on) OutputText(host, "{" + state.word + "}");
      int index = 0;
      if (!state.word.empty() && state.word[0] == kKeywordMark) {
        index = KeywordNumber(state.word);
        if (index < 0 || index > kKeywordCount) RaiseError(9, 3101);
      }
      RunHandler(host, index);
    } else if (IsElseOrEndif(host, state.word)) {
      in.word_execution = true;
    }
  }
}

[[gnu::always_inline]] inline void RunCachedLine(Host& host, LineCache& c);

// `generic`: walk exactly the words the generic walk visits, which passes
// over the empty word before a leading blank (texts built at run time).
// `direct`: keywords get their direct forms.
void BuildCache(LineCache& c, std::string_view line, bool direct, bool generic = false) {
  c.text = line;
  c.words.clear();
  c.usable = true;
  c.settled = false;
  c.steps.assign(1, WalkStep{});
  if (generic && line.empty()) return;
  size_t i = generic && line[0] == ' ' ? 1 : 0;
  while (i <= line.size()) {
    size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    std::string_view w(line.data() + i, j - i);
    CachedWord cw{uint32_t(i), uint32_t(j - i), kOtherWord, 0, 0, 0, 0, {}, nullptr};
    if (!w.empty() && w[0] == kKeywordMark) {
      int index = KeywordNumber(w);
      if (index <= 0 || index > kKeywordCount) {
        c.usable = false;  // left to the generic walk
      } else {
        cw.handler = Keyword(index).handler;
      }
      cw.kind = int16_t(index);
    } else if (IsLiteralWord(w)) {
      cw.kind = kLiteralWord;
      cw.text = Value(w);
    } else {
      if (IsPlainName(w)) cw.kind = kNameWord;
      cw.text = Value(w);
    }
    c.words.push_back(cw);
    i = j + 1;
  }
  // What the walk needs to pass over words in runs, worked out from the
  // left: the pushes before each keyword, and the words that may turn word
  // execution back on (the walk still asks IsElseOrEndif of each).
  const int else_index = KeywordIndex("ELSE");
  const int endif_index = KeywordIndex("ENDIF");
  for (size_t k = 0; k < c.words.size(); ++k) {
    CachedWord& cw = c.words[k];
    const CachedWord* left = k > 0 ? &c.words[k - 1] : nullptr;
    if (cw.kind <= 0) {
      // A run longer than a count can hold is left to the generic walk.
      if (left && left->kind <= 0 && left->pushes == UINT16_MAX) c.usable = false;
      cw.pushes =
          uint16_t(left && left->kind <= 0 && left->pushes < UINT16_MAX ? left->pushes + 1 : 1);
    }
    bool may_turn_on = false;
    if (cw.kind > 0) {
      may_turn_on = cw.kind == else_index || cw.kind == endif_index;
    } else if (cw.size == 4 || cw.size == 5) {
      std::string upper = UpperText(line.substr(cw.begin, cw.size));
      may_turn_on = upper == "ELSE" || upper == "ENDIF";
    }
    cw.else_at = may_turn_on ? uint32_t(k + 1) : left ? left->else_at : 0;
  }
  // Each keyword's direct form for the words the walk pushes before it
  // (a line left to the generic walk may hold numbers past the table).
  for (size_t k = 0; direct && c.usable && k < c.words.size(); ++k) {
    CachedWord& cw = c.words[k];
    if (cw.kind <= 0) continue;
    size_t run = 0;
    while (k + 1 + run < c.words.size() && c.words[k + 1 + run].kind <= 0) ++run;
    cw.direct = FindDirectForm(cw.kind, c.words.data() + k + 1, run);
    cw.value = FindValueForm(cw.kind, c.words.data() + k + 1, run);
    // The keyword on the left, which would take the value: the pair's form
    // is kept with this one, which the walk reaches first.
    size_t left_count = 0;
    while (left_count < k && c.words[k - 1 - left_count].kind <= 0) ++left_count;
    if (left_count < k)
      cw.fused = FindFusedForm(&c.words[k - 1 - left_count], left_count, &cw, run);
    cw.absorbs = cw.fused ? uint16_t(left_count + 1) : 0;
    cw.first = cw.fused ? cw.fused : cw.direct;
  }
  // The walk's steps: each keyword with the words pushed for it, right to
  // left, up to the pushes at the line's start (left to the generic way).
  c.steps.clear();
  size_t w = c.words.size();
  c.steps.reserve(w + 1);
  while (c.usable && w > 0) {
    const CachedWord& last = c.words[w - 1];
    size_t run = last.kind <= 0 ? last.pushes : 0;
    if (run == w) break;
    CachedWord& cw = c.words[w - 1 - run];
    c.steps.push_back({direct ? cw.first : nullptr, &cw + 1, cw.begin == 0 ? 0 : cw.begin - 1,
                       uint32_t(w), uint16_t(run), uint16_t(cw.fused ? 2 : 1)});
    w -= run + 1;
  }
  c.steps.push_back({nullptr, nullptr, 0, uint32_t(w), 0, 1});
  c.settled = c.usable && !line.empty() && line[0] != ' ';
}

// Words the text cache lets go of: dropped at once while no text runs,
// else kept until none does (or, past the bound, kept only where a running
// text walks them).
void Retire(InterpState& in, std::shared_ptr<LineCache>&& words) {
  if (!words) return;
  if (in.line_pool_used == 0) {
    words.reset();
    return;
  }
  std::vector<std::shared_ptr<LineCache>>& retired = in.text_cache.retired;
  retired.push_back(std::move(words));
  if (retired.size() <= TextCache::kMaxRetired) return;
  auto runs = [&in](const std::shared_ptr<LineCache>& w) {
    for (size_t k = 0; k < in.line_pool_used; ++k)
      if (in.line_pool[k]->running == w.get()) return true;
    return false;
  };
  retired.erase(std::remove_if(retired.begin(), retired.end(),
                               [&runs](const std::shared_ptr<LineCache>& w) { return !runs(w); }),
                retired.end());
}

// TextWords when the text is not found by where it is.
[[gnu::noinline]] const std::shared_ptr<LineCache>& FindTextWords(Host& host, std::string_view text,
                                                                  const Value* holder, size_t at) {
  InterpState& in = host.interp;
  TextCache& cache = in.text_cache;
  std::shared_ptr<LineCache>& recent = cache.recent[at];
  if (!recent || recent->text != text) {
    auto& texts = cache.texts;
    auto it = texts.find(text);
    std::shared_ptr<LineCache> found;
    if (it != texts.end()) {
      found = it->second;
    } else {
      if (texts.size() >= TextCache::kMaxTexts) {
        for (auto& [key, words] : texts) Retire(in, std::move(words));
        texts.clear();
      }
      found = std::make_shared<LineCache>();
      BuildCache(*found, text, in.direct_forms, true);
      texts.emplace(std::string(text), found);
    }
    Retire(in, std::move(recent));
    recent = std::move(found);
  }
  if (holder && holder->text().data() == text.data()) {
    TextCache::Held& held = cache.held[at];
    Retire(in, std::move(held.words));
    held.holder = *holder;
    held.words = recent;
  }
  return recent;
}

// The split words of a text run as a statement. `holder`, when given, is
// the value whose bytes `text` is: the text is then found again by where
// it is. The result stays valid until the next lookup.
inline const std::shared_ptr<LineCache>& TextWords(Host& host, std::string_view text,
                                                   const Value* holder = nullptr) {
  size_t at = (reinterpret_cast<uintptr_t>(text.data()) >> 4) % TextCache::kRecent;
  const TextCache::Held& held = host.interp.text_cache.held[at];
  if (held.words) {
    const std::string& bytes = held.holder.text();
    if (bytes.data() == text.data() && bytes.size() == text.size()) return held.words;
  }
  return FindTextWords(host, text, holder, at);
}

// Pushes the `run` words that end at words[w - 1], right to left: none of
// them is a keyword, so no handler runs between them and word execution
// stays as it is.
[[gnu::always_inline]] inline void PushRun(Host& host, const LineState& state, CachedWord* words,
                                           size_t w, size_t run) {
  ArgumentList& a = host.interp.args;
  VariableTable& t = host.variables;
  assert(a.count >= 0);
  for (; run > 0; --run) {
    CachedWord& cw = words[--w];
    if (a.count >= ArgumentList::kMax) RaiseError(9, 3109);
    if (cw.kind == kLiteralWord) {
      // The cache's value: a push is a reference, and its number is read
      // once for every run of the line.
      size_t si = size_t(++a.count);
      a.values[si] = cw.text;
      a.marks[si].clear();
      a.slots[si] = 0;
      continue;
    }
    if (cw.kind == kNameWord &&
        (!host.field_lookup ||
         (host.field_lookup == host.table_only_lookup && !host.database.table_open))) {
      const uint32_t generation = t.generation;
      if (cw.generation != generation) {
        cw.slot = t.Find(cw.text.text());
        cw.generation = generation;
      }
      size_t si = size_t(++a.count);
      if (cw.slot) {
        a.values[si] = t.values[size_t(cw.slot)];
        CopyMarks(a.marks[si], t.marks[size_t(cw.slot)]);
      } else {
        a.values[si].clear();
        a.marks[si].clear();
      }
      // The same line pushes the same word into the same slot run after
      // run: the reference it holds is often the one to keep.
      if (!a.word_refs[si].SharesWith(cw.text)) a.word_refs[si] = cw.text;
      a.slots[si] = cw.slot;
      a.slot_generations[si] = generation;
      continue;
    }
    PushNamedWord(host, a, std::string_view(state.text.data() + cw.begin, cw.size), &cw.text);
  }
}

// The cached walk from words[0, w), right to left, for any line: the
// generic pushes, handlers and forms of each keyword, word execution off
// and on. `declined`: the first form of the keyword reached first was
// tried and declined. True when a handler replaced the remainder, which is
// then left to walk.
[[gnu::noinline]] bool WalkCachedFrom(Host& host, LineState& state, LineCache& c, size_t w,
                                      bool declined) {
  InterpState& in = host.interp;
  CachedWord* words = c.words.data();
  // Only a handler changes word execution: it is looked at before the
  // first word and after each handler.
  if (!in.word_execution) goto passing;
  while (w > 0) {
    {
      // A run of pushes always ends at a keyword or the line's start.
      size_t run = words[w - 1].kind <= 0 ? words[w - 1].pushes : 0;
      if (run == w) {
        PushRun(host, state, words, w, run);
        break;
      }
      CachedWord* cw = &words[w - 1 - run];
      // The remainder is what a handler sees; between handlers no one
      // looks at it.
      state.end = cw->begin == 0 ? 0 : cw->begin - 1;
      CallerFrame& f = in.caller;
      bool by_form;
      if (declined) {
        // The fused form declined: the keyword's own form is tried next.
        declined = false;
        by_form = cw->fused && cw->direct && cw->direct(host, cw + 1, run);
      } else {
        DirectForm form = cw->first;
        by_form =
            form && f.seen.empty() &&
            (form(host, cw + 1, run) ? (w -= cw->absorbs, true)
                                     : cw->fused && cw->direct && cw->direct(host, cw + 1, run));
      }
      if (by_form) {
        w -= run + 1;
        if (!f.seen.empty()) DropTakenIn(f);
      } else {
        if (run) PushRun(host, state, words, w, run);
        w -= run + 1;
        RunHandler(host, cw->kind, cw->handler);
      }
      if (state.replaced) return true;
      // A handler may have run the line again: its words are found again
      // where they are.
      words = c.words.data();
      if (in.word_execution) continue;
    }
  passing:
    // Only ELSE or ENDIF turns word execution on again, and is not run
    // itself; the words between are passed in one step.
    if (w == 0) break;
    size_t at = words[w - 1].else_at;
    while (at > 0 && !IsElseOrEndif(host, std::string_view(state.text.data() + words[at - 1].begin,
                                                           words[at - 1].size)))
      at = at > 1 ? words[at - 2].else_at : 0;
    if (at == 0) break;
    in.word_execution = true;
    w = at - 1;
    // An ELSE word among a keyword's pushes: that keyword runs with the
    // words up to it, which its forms were not chosen for.
    if (words[at - 1].kind > 0 || w == 0) continue;
    {
      size_t run = words[w - 1].kind <= 0 ? words[w - 1].pushes : 0;
      if (run == w) {
        PushRun(host, state, words, w, run);
        break;
      }
      CachedWord* cw = &words[w - 1 - run];
      state.end = cw->begin == 0 ? 0 : cw->begin - 1;
      if (run) PushRun(host, state, words, w, run);
      w -= run + 1;
      RunHandler(host, cw->kind, cw->handler);
      if (state.replaced) return true;
      words = c.words.data();
      if (!in.word_execution) goto passing;
    }
  }
  state.end = 0;
  return false;
}

// Walks the cached words of `c`, right to left; true when a handler
// replaced the remainder, which is then left to walk. While every keyword
// reached runs by its form, the walk goes from step to step; anything else
// (a form declining, a keyword without one, word execution turned off,
// caller text taken in) goes on the generic way from there.
[[gnu::always_inline]] inline bool WalkCached(Host& host, LineState& state, LineCache& c) {
  InterpState& in = host.interp;
  CallerFrame& f = in.caller;
  const WalkStep* s = c.steps.data();
  assert(c.steps.back().form == nullptr);
  assert(c.steps.size() < 2 || c.steps[0].args > c.words.data());
  if (in.word_execution && f.seen.empty()) [[likely]] {
    for (DirectForm form; (form = s->form) != nullptr;) {
      state.end = s->end;
      if (!form(host, s->args, s->run)) [[unlikely]]
        return WalkCachedFrom(host, state, c, s->w, true);
      s += s->skip;
      if (!f.seen.empty()) [[unlikely]]
        DropTakenIn(f);
      if (state.replaced) [[unlikely]]
        return true;
      if (!in.word_execution) [[unlikely]]
        return WalkCachedFrom(host, state, c, s->w, false);
    }
    // The line's start, with no words before its first keyword.
    if (s->w == 0) [[likely]] {
      state.end = 0;
      return false;
    }
  }
  return WalkCachedFrom(host, state, c, s->w, false);
}

// A handler gave the line a new remainder: walk it, through its cached
// words while they serve.
void WalkReplaced(Host& host, LineState& state) {
  for (;;) {
    state.replaced = false;
    if (host.interp.trace_on) {
      RunWords(host, state);
      return;
    }
    // A loop body repeats the same text: its words are kept with the line,
    // and known again by the loop entry's stamp without a look at the text.
    if (!state.repeat_stamp || state.repeat_stamp != state.words_stamp || !state.replaced_words) {
      if (!state.replaced_words || state.replaced_words->text != state.text)
        state.replaced_words = TextWords(host, state.text);
      state.words_stamp = state.repeat_stamp;
    }
    LineCache* c = state.replaced_words.get();
    if (!c->usable) {
      RunWords(host, state);
      return;
    }
    state.text = c->text;
    state.end = state.text.size();
    if (!WalkCached(host, state, *c)) return;
  }
}

}  // namespace

namespace {

// Lends a line state of the pool to one run of a line inside another.
struct PooledLine {
  InterpState& in;
  LineState* state;
  explicit PooledLine(InterpState& i) : in(i) {
    if (in.line_pool_used == in.line_pool.size())
      in.line_pool.push_back(std::make_unique<LineState>());
    state = in.line_pool[in.line_pool_used++].get();
  }
  ~PooledLine() {
    if (--in.line_pool_used == 0 && !in.text_cache.retired.empty()) in.text_cache.retired.clear();
  }
  PooledLine(const PooledLine&) = delete;
  PooledLine& operator=(const PooledLine&) = delete;
};

// Interprets `line`; `owned`, when given, holds the same text and may be
// taken for the generic walk; `holder`, when given, is the value whose
// bytes `line` is.
void InterpretText(Host& host, std::string_view line, std::string* owned,
                   const Value* holder = nullptr) {
  // An empty line has no words to walk.
  if (line.empty()) return;
  PooledLine pooled(host.interp);
  LineState& state = *pooled.state;
  if (!host.interp.trace_on) {
    LineCache& c = *TextWords(host, line, holder);
    state.running = &c;
    if (c.usable) {
      state.Restart(c.text);
      LineScope scope(host, &state);
      if (WalkCached(host, state, c)) WalkReplaced(host, state);
      return;
    }
  }
  if (owned) {
    state.owned = std::move(*owned);
  } else {
    state.owned.assign(line);
  }
  state.running = nullptr;
  state.Restart(state.owned);
  LineScope scope(host, &state);
  RunWords(host, state);
}

}  // namespace

void InterpretLine(Host& host, std::string line) {
  InterpretText(host, line, &line);
}

namespace {

// A program line's words made again after the store wrote the line.
[[gnu::noinline]] void RenewProgramLine(Host& host, LineCache& c, int number) {
  const std::string& stored = host.program.lines[size_t(number)];
  if (c.text != stored || c.words.empty()) BuildCache(c, stored, host.interp.direct_forms);
  c.stamp = host.program.lines.stamp(size_t(number));
}

// The cached words of pre-tokenized program line `number`. A line the
// store has not written since the words were made is the same line: only
// a write makes the text worth comparing.
// `sized`: the cache has a place for every line already.
template <bool sized = false>
[[gnu::always_inline]] inline LineCache& ProgramLineWords(Host& host, int number) {
  InterpState& in = host.interp;
  if (!sized && in.line_cache.size() != host.program.lines.size()) [[unlikely]]
    in.line_cache.resize(host.program.lines.size());
  LineCache& c = in.line_cache[size_t(number)];
  if (c.stamp != host.program.lines.stamp(size_t(number))) [[unlikely]]
    RenewProgramLine(host, c, number);
  return c;
}

// A source line's words made again after the store wrote the line (or
// made for the first time): tokenizing it sets its literals.
[[gnu::noinline]] void RenewSourceLine(Host& host, SourceLineCache& c, int number) {
  const std::string& stored = host.program.lines[size_t(number)];
  TokenizerState& t = host.tokenizer;
  c.built = false;
  c.literals.clear();
  std::string line = stored;
  std::vector<TokenizedLiteral> literals;
  TokenizeLine(host, line, &literals);
  for (TokenizedLiteral& l : literals)
    c.literals.push_back({std::move(l.marker), Value(std::move(l.text)), 0, 0});
  // The tokenizer restarts its counters for a line with any of these.
  c.numbered = stored.find_first_of("/*'\"") != std::string::npos;
  c.literal_low = t.literal_low;
  c.literal_high = t.literal_high;
  c.source = stored;
  c.stamp = host.program.lines.stamp(size_t(number));
  BuildCache(c.line, line, host.interp.direct_forms);
  // The round looks at the store's line, not at its tokenized words.
  c.line.settled = c.line.usable && !c.line.text.empty() && !stored.empty() && stored[0] != ' ';
  c.built = true;
}

// What tokenizing a cached source line again would do to the table and
// the tokenizer's counters.
[[gnu::always_inline]] inline void SetSourceLiterals(Host& host, SourceLineCache& c) {
  VariableTable& v = host.variables;
  for (SourceLineCache::Literal& l : c.literals) {
    if (l.slot > 0 && l.generation == v.generation) {
      v.values[size_t(l.slot)] = l.text;
      v.marks[size_t(l.slot)].clear();
    } else {
      l.slot = v.Set(l.marker, l.text);
      l.generation = v.generation;
    }
  }
  if (c.numbered) {
    TokenizerState& t = host.tokenizer;
    t.literal_low = c.literal_low;
    t.literal_high = c.literal_high;
  }
}

// The cached words of source line `number` with its literals set, as
// tokenizing it would leave them; nullptr for a line with no words. Only
// for a line tokenized at the top level, outside a trace.
template <bool sized = false>
[[gnu::always_inline]] inline LineCache* SourceLineWords(Host& host, int number) {
  InterpState& in = host.interp;
  if (!sized && in.source_cache.size() != host.program.lines.size()) [[unlikely]]
    in.source_cache.resize(host.program.lines.size());
  SourceLineCache& c = in.source_cache[size_t(number)];
  uint64_t stamp = host.program.lines.stamp(size_t(number));
  // Only a write to the line makes its text worth comparing.
  if (c.built && c.stamp != stamp && c.source == host.program.lines[size_t(number)])
    c.stamp = stamp;
  if (!c.built || c.stamp != stamp) [[unlikely]] {
    RenewSourceLine(host, c, number);
  } else {
    SetSourceLiterals(host, c);
  }
  return c.line.text.empty() ? nullptr : &c.line;
}

}  // namespace

void InterpretProgramLine(Host& host, int number) {
  if (host.interp.trace_on) {
    InterpretLine(host, host.program.lines[size_t(number)]);
    return;
  }
  RunCachedLine(host, ProgramLineWords(host, number));
}

void InterpretSourceLine(Host& host, int number) {
  InterpState& in = host.interp;
  // Only a line tokenized at the top level numbers its literals from the
  // start every time; a trace shows the words as the generic walk does.
  if (in.trace_on || in.line || host.tokenizer.continuous) {
    std::string line = host.program.lines[size_t(number)];
    TokenizeLine(host, line);
    InterpretLine(host, std::move(line));
    return;
  }
  if (LineCache* c = SourceLineWords(host, number)) RunCachedLine(host, *c);
}

namespace {

// True when nothing but a handler could make the inner round take a line
// otherwise than the last: no restart asked for, the program running, no
// bound on the lines run, no CONNECT device, no trace, no line around this
// one, the store's kind of lines and the tokenizer's numbering as they
// were, no caller text taken in.
bool RoundIsSettled(const Host& host, bool pretokenized) {
  const InterpState& in = host.interp;
  return !host.run.restart_request && host.program.running && host.run.step_limit <= 0 &&
         !host.connect.active && !in.trace_on && !in.line &&
         pretokenized == !host.program.lines[0].empty() &&
         (pretokenized || !host.tokenizer.continuous) && !in.caller.TookIn();
}

// The cached words of line `number` when the line is known as it was when
// last run (its words current, a statement at its start, usable by the
// cached walk), with a source line's literals set; nullptr otherwise.
[[gnu::always_inline]] inline LineCache* SettledLineWords(Host& host, int number,
                                                          bool pretokenized) {
  InterpState& in = host.interp;
  uint64_t stamp = host.program.lines.stamp(size_t(number));
  if (pretokenized) {
    LineCache& c = in.line_cache[size_t(number)];
    return c.stamp == stamp && c.settled ? &c : nullptr;
  }
  SourceLineCache& c = in.source_cache[size_t(number)];
  if (!c.built || c.stamp != stamp || !c.line.settled) return nullptr;
  SetSourceLiterals(host, c);
  return &c.line;
}

}  // namespace

bool InterpretFollowingLines(Host& host) {
  RunState& run = host.run;
  ProgramStore& p = host.program;
  InterpState& in = host.interp;
  // Only these grow the caches, once, to a place for every line.
  in.line_cache.resize(p.lines.size());
  in.source_cache.resize(p.lines.size());
  // What only a handler changes is looked at in full before a line that
  // follows one that ran a handler (or took the round's way), and stands
  // otherwise: the count of handlers run tells.
  uint64_t settled = in.handler_runs - 1;
  bool pretokenized = false;
  for (;;) {
    if (in.handler_runs == settled && run.line_execution) [[likely]] {
      assert(RoundIsSettled(host, pretokenized));
      int number = ++p.counter;
      if (host.output.unflushed) FlushOutput(host);
      if (StopRequested()) [[unlikely]]
        return true;
      if (number < 1 || number > ProgramStore::kLastLine) [[unlikely]]
        return true;
      if (LineCache* c = SettledLineWords(host, number, pretokenized)) [[likely]] {
        run.store_line = number;
        host.session_state.transfer = false;
        in.args.count = 0;
        in.off_slot = 0;
        in.word_execution = true;
        LineState& state = in.top_line;
        state.Restart(c->text);
        LineScope scope(host, &state);
        if (WalkCached(host, state, *c)) WalkReplaced(host, state);
        continue;
      }
      // Any other line is taken as the round takes it: the tests above come
      // out the same again.
      --p.counter;
      settled = in.handler_runs - 1;
    }
    if (run.restart_request || !p.running || !run.line_execution) [[unlikely]]
      return false;
    if (run.step_limit > 0 && --run.step_limit == 0) throw HostExit{0};
    int number = ++p.counter;
    if (host.output.unflushed) FlushOutput(host);
    if (host.connect.active || StopRequested()) [[unlikely]]
      return true;
    if (number < 1 || number > ProgramStore::kLastLine) [[unlikely]]
      return true;
    const std::string& stored = p.lines[size_t(number)];
    if (stored.empty() || stored[0] == ' ') [[unlikely]]
      return true;
    run.store_line = number;
    pretokenized = !p.lines[0].empty();
    run.pretokenized = pretokenized;
    host.session_state.transfer = false;
    in.args.count = 0;
    in.off_slot = 0;
    if (in.caller.TookIn()) [[unlikely]]
      DropTakenIn(in.caller, in.caller.begin);
    in.word_execution = true;
    // The round's way for a trace, a line run inside another, a source line
    // the tokenizer numbers on from the last.
    if (in.trace_on || in.line || (!pretokenized && host.tokenizer.continuous)) [[unlikely]] {
      settled = in.handler_runs - 1;
      if (pretokenized) {
        InterpretProgramLine(host, number);
      } else {
        InterpretSourceLine(host, number);
      }
      continue;
    }
    LineCache* c =
        pretokenized ? &ProgramLineWords<true>(host, number) : SourceLineWords<true>(host, number);
    if (!c) continue;
    if (!c->usable) [[unlikely]] {
      settled = in.handler_runs - 1;
      InterpretLine(host, c->text);
      continue;
    }
    settled = RoundIsSettled(host, pretokenized) ? in.handler_runs : in.handler_runs - 1;
    LineState& state = in.top_line;
    state.Restart(c->text);
    LineScope scope(host, &state);
    if (WalkCached(host, state, *c)) WalkReplaced(host, state);
  }
}

namespace {
[[gnu::always_inline]] inline void RunCachedLine(Host& host, LineCache& c) {
  if (!c.usable) {
    InterpretLine(host, c.text);
    return;
  }
  // The cache's copy of the line is the text walked: it stays put while the
  // line runs, even when a statement of the line loads another program.
  if (!host.interp.line) {
    LineState& state = host.interp.top_line;
    state.Restart(c.text);
    LineScope scope(host, &state);
    if (WalkCached(host, state, c)) WalkReplaced(host, state);
    return;
  }
  PooledLine pooled(host.interp);
  LineState& state = *pooled.state;
  state.running = nullptr;
  state.Restart(c.text);
  LineScope scope(host, &state);
  if (WalkCached(host, state, c)) WalkReplaced(host, state);
}

}  // namespace

namespace {

struct NestingScope {
  Host& host;
  explicit NestingScope(Host& h) : host(h) {
    if (h.interp.nesting >= kMaxNesting) RaiseError(201, 3102);
    ++h.interp.nesting;
  }
  ~NestingScope() { --host.interp.nesting; }
};

// A text that begins with the keyword mark is tokenized already (the
// tokenizer leaves it as it is): it runs from its words without a copy.
void ExecuteTokenized(Host& host, std::string_view text, const Value* holder) {
  NestingScope depth(host);
  InterpretText(host, text, nullptr, holder);
}

}  // namespace

void RunProcedureBody(Host& host, const Value& body) {
  long& limit = host.interp.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  ExecuteTokenized(host, body.text(), &body);
}

namespace {

// The entry of the called bodies that holds `body`'s words from now on,
// kept with the CALL keyword word.
[[gnu::noinline]] TextCache::Called& NoteCalledBody(Host& host, CachedWord& keyword,
                                                    const Value& body) {
  InterpState& in = host.interp;
  TextCache& cache = in.text_cache;
  std::shared_ptr<LineCache> words = TextWords(host, body.text(), &body);
  uint64_t stamp = ++cache.last_called_stamp;
  size_t at = size_t(stamp % TextCache::kCalled);
  TextCache::Called& e = cache.called[at];
  Retire(in, std::move(e.words));
  e.holder = body;
  e.words = std::move(words);
  e.stamp = stamp;
  keyword.found = int32_t(at);
  keyword.found_stamp = stamp;
  return e;
}

}  // namespace

// The empty text the fetch leaves for CALL to execute would then run at
// the nesting the body was let in at: that does nothing.
bool DirectCallBody(Host& host, CachedWord* args, size_t) {
  InterpState& in = host.interp;
  ArgumentList& a = in.args;
  CachedWord& w = args[0];
  if (!PlainNamesAreVariables(host) || a.count >= ArgumentList::kMax || JoinBelow(a)) return false;
  VariableTable& t = host.variables;
  if (w.generation != t.generation) {
    w.slot = t.Find(w.text.text());
    w.generation = t.generation;
  }
  if (!w.slot || !t.marks[size_t(w.slot)].empty()) return false;
  const Value& body = t.values[size_t(w.slot)];
  if (!body.StartsWith(kKeywordMark)) return false;
  NoteNameWord(a, size_t(a.count) + 1, w);
  CachedWord& keyword = args[-1];
  TextCache::Called* e = &in.text_cache.called[size_t(keyword.found) % TextCache::kCalled];
  if (e->stamp != keyword.found_stamp || !e->holder.SharesWith(body)) [[unlikely]]
    e = &NoteCalledBody(host, keyword, body);
  LineCache& c = *e->words;
  if (!c.usable || in.trace_on) [[unlikely]] {
    // Held while it runs: the body may change the variable that holds it.
    Value held = body;
    RunProcedureBody(host, held);
    return true;
  }
  long& limit = in.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  NestingScope depth(host);
  // The entry keeps the words while the body runs, or, when a statement of
  // it takes the entry for another body, the retired words do: the body
  // walks the words' own copy of its text, whatever becomes of the value.
  PooledLine pooled(in);
  LineState& state = *pooled.state;
  state.running = &c;
  state.Restart(c.text);
  LineScope scope(host, &state);
  if (WalkCached(host, state, c)) WalkReplaced(host, state);
  return true;
}

void ExecuteStatement(Host& host, std::string text) {
  NestingScope depth(host);
  // Nothing to tokenize or walk (a CALL whose procedure ran as its argument
  // was fetched).
  if (text.empty()) return;
  TokenizeLine(host, text);
  InterpretLine(host, std::move(text));
}

void DefaultWordHandler(Host& host) {
  ArgumentList& a = host.interp.args;
  const std::string& word = host.interp.line->word;
  if (a.count >= ArgumentList::kMax) RaiseError(9, 3103);
  assert(a.count >= 0);
  if (IsLiteralWord(word)) {
    PushLiteralWord(a, word);
  } else {
    PushNamedWord(host, a, word);
  }
}

DirectForm FindDirectForm(int index, const CachedWord* args, size_t count) {
  for (auto find :
       {VariableDirectForm, StringDirectForm, ControlDirectForm, CalcDirectForm, OutputDirectForm})
    if (DirectForm form = find(index, args, count)) return form;
  return nullptr;
}

ValueForm FindValueForm(int index, const CachedWord* args, size_t count) {
  for (auto find : {StringValueForm, TruthValueForm, CalcValueForm})
    if (ValueForm form = find(index, args, count)) return form;
  return nullptr;
}

DirectForm FindFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                         size_t count) {
  for (auto find : {VariableFusedForm, TruthFusedForm, ControlFusedForm})
    if (DirectForm form = find(left, left_count, keyword, count)) return form;
  return nullptr;
}

void StatementFiller(Host&) {}
void StatementNothing(Host&) {}
void StatementNotBuilt(Host&) {
  RaiseError(5, 3104);
}

// The fetch behind FetchArgument. A record field whose record is gone was
// pushed without its lookup error, so that an assignment to it can report
// its own; using its value raises the lookup's error here. The marks of the
// joined value go to `out` when given, and into the running statement's
// frame when `take_in`.
namespace {

// What Fetch hands out: the value, or its text alone for a statement that
// wants a string (a joined text is then never wrapped in a value).
[[gnu::always_inline]] inline void SetResult(Value& to, Value&& from) {
  to = std::move(from);
}
[[gnu::always_inline]] inline void SetResult(std::string& to, Value&& from) {
  to = from.TakeText();
}
[[gnu::always_inline]] inline const std::string& TextOf(const Value& v) {
  return v.text();
}
[[gnu::always_inline]] inline const std::string& TextOf(const std::string& s) {
  return s;
}
[[gnu::always_inline]] inline bool StartsWithMark(const std::string& s) {
  return !s.empty() && s[0] == kKeywordMark;
}

// Appends a piece of a joined text: a text as it is, a pending number as
// its digits.
[[gnu::always_inline]] inline void AppendPiece(std::string& joined, const Value& piece) {
  if (piece.IsPendingNumber()) {
    piece.AppendText(joined);
  } else {
    joined += piece.text();
  }
}

// A procedure body fetched as an argument runs. A body that pushes itself
// runs once per fetch for ever, so a bounded host counts each run as a
// repeat.
// `holder`, when given, is the value whose bytes `body` is.
void RunFetchedBody(Host& host, TextMarks& marks, std::string_view body,
                    const Value* holder = nullptr) {
  marks.clear();
  long& limit = host.interp.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  ExecuteTokenized(host, body, holder);
}

}  // namespace

// The fetch behind FetchArgument. A record field whose record is gone was
// pushed without its lookup error, so that an assignment to it can report
// its own; using its value raises the lookup's error here. The marks of the
// joined value go to `out` when given, and into the running statement's
// frame when `take_in`.
template <typename Result>
[[gnu::always_inline]] inline Result Fetch(Host& host, TextMarks* out, bool take_in) {
  ArgumentList& a = host.interp.args;
  assert(a.count >= 0 && a.count <= ArgumentList::kMax);
  if (out) out->clear();
  if (a.count == 0) return {};
  if (a.slots[size_t(a.count)] == kRecordMissing) RaiseRecordMissing();
  Result result;
  // The slot consumed first gathers the marks of the joined value.
  TextMarks& marks = a.marks[a.count];
  --a.count;
  if (a.count > 0 && a.values[a.count].Is('&')) {
    // The joined text is written once, straight into what is handed out.
    auto join = [&a, &marks](std::string& joined) {
      AppendPiece(joined, a.values[a.count + 1]);
      a.values[a.count + 1].clear();
      while (a.count > 0 && a.values[a.count].Is('&')) {
        --a.count;
        if (a.slots[size_t(a.count)] == kRecordMissing) RaiseRecordMissing();
        // "&" joins the marks with the texts, so a script's own text around
        // a caller's keeps expanding.
        size_t at = joined.size();
        AppendPiece(joined, a.values[a.count]);
        if (!a.marks[a.count].empty()) marks.Append(a.marks[a.count], at, joined.size() - at);
        if (a.count > 0) --a.count;
      }
    };
    if constexpr (std::is_same_v<Result, Value>) {
      Value joined = Value::Built(join);
      if (joined.StartsWith(kKeywordMark)) {
        RunFetchedBody(host, marks, joined.text());
        return {};
      }
      result = std::move(joined);
    } else {
      std::string joined;
      join(joined);
      if (StartsWithMark(joined)) {
        RunFetchedBody(host, marks, joined);
        return {};
      }
      result = std::move(joined);
    }
  } else {
    Value& value = a.values[a.count + 1];
    if (value.StartsWith(kKeywordMark)) {
      // Run from the variable's own text: its words are found again by
      // where it is.
      Value body = std::move(value);
      RunFetchedBody(host, marks, body.text(), &body);
      return {};
    }
    SetResult(result, std::move(value));
  }
  if (!marks.empty()) {
    if (take_in) host.interp.caller.seen.push_back({TextOf(result), marks});
    if (out) *out = std::move(marks);
    marks.clear();
  }
  return result;
}

namespace detail {

std::string FetchText(Host& host, TextMarks* out) {
  return Fetch<std::string>(host, out, true);
}
Value FetchShared(Host& host, TextMarks* out, bool take_in) {
  return Fetch<Value>(host, out, take_in);
}

void PushWhole(Host& host, Value value) {
  ArgumentList& a = host.interp.args;
  if (a.count >= ArgumentList::kMax) RaiseError(9, 3105);
  assert(a.count >= 0);
  ++a.count;
  a.values[a.count] = std::move(value);
  a.slots[size_t(a.count)] = 0;
  if (host.interp.caller.TookIn()) {
    a.marks[a.count] = DerivedMarks(host, a.values[a.count].text());
  } else {
    a.marks[a.count].clear();
  }
}

}  // namespace detail

void PushArgument(Host& host, std::string text, TextMarks marks) {
  ArgumentList& a = host.interp.args;
  if (a.count >= ArgumentList::kMax) RaiseError(9, 3110);
  assert(a.count >= 0);
  ++a.count;
  a.values[a.count] = std::move(text);
  a.marks[a.count] = std::move(marks);
  a.slots[size_t(a.count)] = 0;
}

void NoteCallerText(Host& host, const std::string& text) {
  if (!text.empty()) host.interp.caller.seen.push_back({text, TextMarks::Whole(text.size())});
}

TextMarks DerivedMarks(const Host& host, const std::string& value) {
  const CallerFrame& f = host.interp.caller;
  if (!f.TookIn()) return {};
  for (size_t k = f.seen.size(); k-- > f.begin;)
    if (f.seen[k].text == value) return f.seen[k].marks;
  return TextMarks::Whole(value.size());
}

TextMarks SeenMarks(const Host& host, const std::string& text) {
  const CallerFrame& f = host.interp.caller;
  for (size_t k = f.seen.size(); k-- > f.begin;)
    if (f.seen[k].text == text) return f.seen[k].marks;
  return {};
}

void ClearArguments(Host& host) {
  host.interp.args.count = 0;
  host.interp.off_slot = 0;
  CallerFrame& f = host.interp.caller;
  if (f.TookIn()) DropTakenIn(f, f.begin);
}

void PushLoop(Host& host, int stack, std::string text) {
  if (stack < 0 || stack >= LoopStacks::kStacks) RaiseError(9, 3106);
  LoopStacks& l = host.interp.loops;
  if (l.depth[stack] >= LoopStacks::kDepth) RaiseError(104, 3107);
  ++l.depth[stack];
  l.entries[stack][l.depth[stack]] = std::move(text);
  l.stamps[stack][l.depth[stack]] = ++l.last_stamp;
}

std::string PopLoop(Host& host, int stack) {
  if (stack < 0 || stack >= LoopStacks::kStacks) RaiseError(9, 3108);
  LoopStacks& l = host.interp.loops;
  std::string t = l.entries[stack][l.depth[stack]];
  if (l.depth[stack] > 0) --l.depth[stack];
  return t;
}

std::string RemainingLine(const Host& host) {
  const LineState* s = host.interp.line;
  return s ? std::string(s->text.substr(0, s->end)) : std::string();
}

void ReplaceRemainingLine(Host& host, std::string text) {
  LineState* s = host.interp.line;
  if (!s) return;
  long& limit = host.interp.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  s->owned = std::move(text);
  s->text = s->owned;
  s->end = s->text.size();
  s->replaced = true;
  s->repeat_stamp = 0;
}

void ReplaceRemainingLineFrom(Host& host, std::string_view text) {
  LineState* s = host.interp.line;
  if (!s) return;
  long& limit = host.interp.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  // The line's own buffer is reused: a loop repeating its body copies it
  // without allocating.
  s->owned.assign(text);
  s->text = s->owned;
  s->end = s->text.size();
  s->replaced = true;
  s->repeat_stamp = 0;
}

void RepeatLoopBody(Host& host, int stack) {
  LineState* s = host.interp.line;
  if (!s) return;
  long& limit = host.interp.repeat_limit;
  if (limit > 0 && --limit == 0) throw HostExit{0};
  const LoopStacks& l = host.interp.loops;
  size_t depth = size_t(l.depth[size_t(stack)]);
  uint64_t stamp = l.stamps[size_t(stack)][depth];
  // The body this line repeated last time: its words are at hand, and the
  // text is theirs (the entry's text is the same while its stamp is).
  if (stamp && stamp == s->words_stamp && s->replaced_words) {
    s->text = s->replaced_words->text;
  } else {
    s->owned.assign(l.entries[size_t(stack)][depth]);
    s->text = s->owned;
  }
  s->end = s->text.size();
  s->replaced = true;
  s->repeat_stamp = stamp;
}

}  // namespace vortan
