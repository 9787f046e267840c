// The interpreter's state: the argument list, the loop stacks, the line
// being interpreted, the line cache and the caller text of the running
// statements.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "interp/VariablesState.h"
#include "program/TokenizerState.h"
#include "text/TextMarks.h"
#include "text/Value.h"

namespace vortan {

struct ArgumentList {
  static constexpr int kMax = 1024;
  std::array<Value, kMax + 1> values;       // `ArgValues`, slot 0 unused
  std::array<std::string, kMax + 1> words;  // `ArgWords`
  int count = 0;                            // `ArgCount`
  std::array<TextMarks, kMax + 1> marks;    // the caller's bytes of each value
  // For a name pushed from a cached program line: the variable slot it was
  // found in and the table generation then (0: no hint), so a statement
  // that assigns to it need not search again. kRecordMissing marks a
  // record field whose record variable is gone (see FetchArgument).
  std::array<int32_t, kMax + 1> slots{};
  std::array<uint32_t, kMax + 1> slot_generations{};
  // For a name pushed from cached words: the word as the cache's shared
  // text, taken by reference instead of copied into `words` (which then
  // stands for nothing). Empty when `words` holds the slot's word.
  std::array<Value, kMax + 1> word_refs;
};

constexpr int32_t kRecordMissing = -1;

struct LoopStacks {
  static constexpr int kStacks = 17;
  static constexpr int kDepth = 32;
  std::array<std::array<std::string, kDepth + 1>, kStacks> entries;
  std::array<int, kStacks> depth{};
  // Each entry's stamp, never the same for two pushes (0: never pushed), so
  // a loop repeating its body knows the words it made of it by the stamp.
  std::array<std::array<uint64_t, kDepth + 1>, kStacks> stamps{};
  uint64_t last_stamp = 0;
};

struct LineCache;

// What lives for one call of `InterpretLine`: the words not yet processed
// (text[0, end)), the word being dispatched, and the two values the table
// movement and IX statements leave for DBEND, IX and IXWAS.
struct LineState {
  std::string_view text;  // the line: `owned`, or a cached program line
  std::string owned;
  const LineState* outer = nullptr;  // the line whose statement runs this one
  size_t end = 0;
  std::string word;
  // The words walked, for a text run from the text cache (which keeps
  // them while it runs: see TextCache::retired).
  const LineCache* running = nullptr;
  bool replaced = false;  // a handler replaced the remainder
  // The words of the last replacement, kept while it repeats (a loop).
  std::shared_ptr<LineCache> replaced_words;
  // The loop stack stamp of the body `replaced_words` were made from, and
  // of the body the pending replacement repeats (0: none, the text tells).
  uint64_t words_stamp = 0;
  uint64_t repeat_stamp = 0;
  int table_end_status = 0;
  int ix_file = 0;

  // Makes this the state of a fresh run of `line`, keeping the buffers.
  void Restart(std::string_view line) {
    text = line;
    end = line.size();
    outer = nullptr;
    replaced = false;
    repeat_stamp = 0;
    table_end_status = 0;
    ix_file = 0;
  }
};

struct CachedWord;
struct Host;
// A statement run straight from its cached words (interp/DirectForms.h).
using DirectForm = bool (*)(Host& host, CachedWord* args, size_t count);
// The value a statement run straight from its cached words would leave on
// the argument list, handed to the statement on its left instead.
using ValueForm = bool (*)(Host& host, CachedWord* args, size_t count, Value& out);

// The words of one pre-tokenized program line, split and classified once,
// so a line that runs again and again is not re-split (`text` tells whether
// the store line is still the one the cache was made from).
struct CachedWord {
  uint32_t begin;
  uint32_t size;
  int16_t kind;  // keyword index 0..309, kLiteralWord, or kNameWord
  // For a word that is no keyword: how many words from it leftwards are
  // pushed before the next keyword (itself included), walked as one run.
  uint16_t pushes = 0;
  // One more than the index of the nearest word at or left of this one
  // that may be ELSE or ENDIF (0: none), so words not executed are passed
  // in one step.
  uint32_t else_at = 0;
  int32_t slot = 0;  // for names: the variable slot last found
  uint32_t generation = 0;
  // The word as a shared value: a literal's value, pushed by reference, or
  // a name's raw word, kept with the argument by reference.
  Value text;
  void (*handler)(Host&) = nullptr;  // for keywords: the table's handler
  // For keywords: the direct form for the words to its right, if any.
  DirectForm direct = nullptr;
  // For keywords: the form that hands its value to the keyword on its left
  // instead of pushing it, if any; and the form that runs both, tried
  // first, with the number of words left of this keyword it runs
  // (`absorbs`: the keyword on the left and its pushes).
  ValueForm value = nullptr;
  DirectForm fused = nullptr;
  uint16_t absorbs = 0;
  DirectForm first = nullptr;  // the one the walk tries first
  // What a direct form found once and keeps with its words (a label's
  // line, say), and the stamp that tells it still holds: the form's own.
  int32_t found = 0;
  uint64_t found_stamp = 0;
};
constexpr int16_t kLiteralWord = -1;
constexpr int16_t kNameWord = -2;   // a plain name, looked up as it stands
constexpr int16_t kOtherWord = -3;  // any other name word

// One keyword of a cached line as the walk reaches it (right to left),
// laid out when the cache is built, so that a line whose keywords all run
// by their forms is walked as a short loop over these.
struct WalkStep {
  // The keyword's first form (CachedWord::first); nullptr: the walk takes
  // its generic way from here (a keyword without a form, the pushes at the
  // line's start, or the line's end).
  DirectForm form = nullptr;
  CachedWord* args = nullptr;  // the words right of the keyword
  uint32_t end = 0;            // the remainder a handler of the keyword sees
  uint32_t w = 0;              // the words left to walk when it is reached
  uint16_t run = 0;            // how many words are pushed for it
  // The steps `form` takes when it runs: 2 for a fused form, which runs the
  // keyword on the left too.
  uint16_t skip = 1;
};

struct LineCache {
  LineCache() = default;
  // Moved, never copied: the steps point into the words.
  LineCache(LineCache&&) noexcept = default;
  LineCache& operator=(LineCache&&) noexcept = default;
  LineCache(const LineCache&) = delete;
  LineCache& operator=(const LineCache&) = delete;

  std::string text;
  bool usable = false;
  // Usable, and a line the run loop's inner round runs as it stands (a
  // statement at its start).
  bool settled = false;
  std::vector<CachedWord> words;
  // The keywords in the order the walk reaches them, ending with a step
  // without a form.
  std::vector<WalkStep> steps;
  // For a program line: the store's stamp of the line the words were made
  // from (ProgramLines::stamp), so an unchanged line is known by it alone.
  uint64_t stamp = ~uint64_t(0);
};

// Texts run as statements (procedure bodies, CALL and GO texts, the loop
// bodies WHILE and UNTIL repeat), split once and kept by their text, so a
// text is never run from the words of another. Shared: a running text
// keeps its words while a statement it runs empties the cache.
struct TextCache {
  static constexpr size_t kMaxTexts = 256;
  std::unordered_map<std::string, std::shared_ptr<LineCache>, StringHash, std::equal_to<>> texts;
  // The texts last run, by where their bytes are (a procedure body stays
  // put in its variable): found again with a comparison, not a hash.
  static constexpr size_t kRecent = 16;
  std::array<std::shared_ptr<LineCache>, kRecent> recent;
  // Texts that live in a value (a procedure body in its variable), found
  // by where their bytes are alone: the entry holds the value, so while it
  // stands those bytes are that text and no other.
  struct Held {
    Value holder;
    std::shared_ptr<LineCache> words;
  };
  std::array<Held, kRecent> held;
  // The words of the procedure bodies CALL runs, each entry with the value
  // it was made from (held: while it stands, its record is that text and
  // no other) and a stamp never given twice. A CALL keeps the entry's
  // index and stamp with its keyword word (`found`, `found_stamp`) and
  // knows its body again by them and the variable's record alone.
  struct Called {
    Value holder;
    std::shared_ptr<LineCache> words;
    uint64_t stamp = 0;
  };
  static constexpr size_t kCalled = 64;
  std::array<Called, kCalled> called;
  uint64_t last_called_stamp = 0;
  // Words the cache let go of while texts ran, kept until none runs: a
  // text a statement of it pushed out of the cache still walks its words.
  static constexpr size_t kMaxRetired = 1024;
  std::vector<std::shared_ptr<LineCache>> retired;
};

// A source line of the store (a program that RUN loaded), tokenized once:
// `source` tells whether the store line is still the one it was made from.
// Each run sets the line's literals again, as tokenizing it would, so the
// per-line literal rules hold; the tokenizer's counters end where it left
// them.
struct SourceLineCache {
  // A literal the line sets, with its value made once and the slot its
  // marker was last found in (trusted while the table's generation holds).
  struct Literal {
    std::string marker;
    Value text;
    int32_t slot = 0;
    uint32_t generation = 0;
  };
  std::string source;
  uint64_t stamp = ~uint64_t(0);  // the store's stamp of `source`
  bool built = false;
  bool numbered = false;  // the line has literals or comments: counters restart
  int literal_low = 176;
  int literal_high = 176;
  std::vector<Literal> literals;
  LineCache line;
};

// The caller text each running statement has taken in: the marked values it
// fetched and the lines and keys it read. A value a statement pushes or
// assigns keeps the marks of an equal one it took in, and is otherwise
// marked as a whole while it took in any (text/TextMarks.h): a statement
// need not know of marks to keep them.
struct CallerFrame {
  struct Seen {
    std::string text;
    TextMarks marks;
  };
  std::vector<Seen> seen;  // of every running statement, the innermost last
  size_t begin = 0;        // where the innermost statement's own begin
  // True when the innermost statement took in caller text.
  bool TookIn() const { return !seen.empty() && seen.size() > begin; }
};

struct InterpState {
  ArgumentList args;
  LoopStacks loops;
  bool word_execution = true;  // `WordExecution`
  bool trace_on = false;       // `TraceOn`
  LineState* line = nullptr;   // the line being interpreted (innermost)
  // The state of a line run at the top (no line around it), kept so each
  // program line does not make and drop its buffers.
  LineState top_line;
  // The states of lines run inside others (procedure bodies, CALL texts,
  // nested program lines), taken and given back in turn, innermost last;
  // each keeps its place while in use.
  std::vector<std::unique_ptr<LineState>> line_pool;
  size_t line_pool_used = 0;
  CallerFrame caller;
  int nesting = 0;   // depth of nested statement execution
  int off_slot = 0;  // the argument slot the OFF keyword last filled
  // Handlers run so far: the run loop's inner round knows by it that what
  // only a handler changes between lines still stands.
  uint64_t handler_runs = 0;
  std::vector<LineCache> line_cache;          // by program line number
  std::vector<SourceLineCache> source_cache;  // by program line number
  TextCache text_cache;
  // Times a line may still repeat (WHILE, UNTIL) or a procedure body may
  // still run from an argument before the host ends; negative: no limit.
  // Only hosts that run untrusted input under a bound (the fuzzers) set it:
  // every other way a line runs is bounded already.
  long repeat_limit = -1;
  // Lines cached from now on run their statements' direct forms where they
  // have one (interp/DirectForms.h); tests turn it off to compare.
  bool direct_forms = true;
};

}  // namespace vortan
