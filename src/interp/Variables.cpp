// Variables, record maps, GLOBAL texts and the COMMON file, with the
// statements SET, LET, INCR, DECR, CLEAR, MAP, GLOBAL, COMMON and ASK.
//
// COMMON file record (94 bytes; record n at offset (n - 1) * 94):
//   offset  length  content
//   0       12      name, blank padded (longer names are cut)
//   12      80      value, blank padded (longer values are cut)
//   92      2       CR LF
#include "interp/Variables.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "host/CallRecord.h"
#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/DirectWords.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "platform/ByteLayout.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Trim.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr int kCommonRecord = 94;

bool NeedsNormalising(std::string_view s) {
  if (s.empty()) return false;
  if (s.front() == ' ' || s.back() == ' ') return true;
  for (char c : s) {
    unsigned char u = (unsigned char)c;
    if (u == 0 || UpperChar(u) != u) return true;
  }
  return false;
}

int DescriptorField(const std::string& d, size_t at) {
  return GetInt16(d, at);
}

std::string MapFieldValue(Host& host, std::string_view name, bool* record_missing,
                          TextMarks* marks) {
  size_t dot = name.find('.');
  std::string record(name.substr(0, dot));
  std::string field(name.substr(dot + 1));
  int d = host.variables.Find(field + "$" + record);
  if (!d) RaiseError(103, 3201);
  int r = host.variables.Find(record);
  if (!r) {
    if (!record_missing) RaiseRecordMissing();
    *record_missing = true;
    return {};
  }
  const std::string& desc = host.variables.values[d].text();
  int offset = DescriptorField(desc, 0);
  int length = DescriptorField(desc, 2);
  const std::string& value = host.variables.values[r].text();
  if (offset < 1 || length <= 0 || size_t(offset - 1) >= value.size()) return {};
  std::string out = value.substr(size_t(offset - 1), size_t(length));
  while (!out.empty() && out.back() == '\0') out.pop_back();
  if (marks) *marks = host.variables.marks[r].Slice(size_t(offset - 1), out.size());
  return out;
}

void AssignMapField(Host& host, std::string_view name, std::string value, const TextMarks& marks) {
  size_t dot = name.find('.');
  std::string record(name.substr(0, dot));
  std::string field(name.substr(dot + 1));
  int d = host.variables.Find(field + "$" + record);
  if (!d) RaiseError(103, 3203);
  int r = host.variables.Find(record);
  if (!r) RaiseError(13, 3204);
  const std::string& desc = host.variables.values[d].text();
  int offset = DescriptorField(desc, 0);
  int length = DescriptorField(desc, 2);
  if (length < 0) length = 0;
  value = FixedText(value, size_t(length));
  // Values are shared: the record is written as a new one.
  std::string rec = host.variables.values[r].TakeText();
  for (int i = 0; i < length; ++i) {
    long pos = long(offset) - 1 + i;
    if (pos < 0) continue;
    if (size_t(pos) >= rec.size()) break;  // a record never grows
    rec[size_t(pos)] = value[size_t(i)];
  }
  size_t record_size = rec.size();
  host.variables.values[r] = std::move(rec);
  TextMarks& record_marks = host.variables.marks[r];
  if (record_marks.empty() && marks.empty()) return;
  std::string mask = record_marks.Mask(record_size);
  std::string value_mask = marks.Mask(value.size());
  for (int i = 0; i < length; ++i) {
    long pos = long(offset) - 1 + i;
    if (pos < 0) continue;
    if (size_t(pos) >= record_size) break;
    MarkBytes(mask, size_t(pos), size_t(pos) + 1, MaskAt(value_mask, size_t(i)));
  }
  record_marks = TextMarks::FromMask(mask);
}

std::unique_ptr<File> OpenCommonFile(Host& host) {
  ResolvedPath p = host.drives.ResolveForFile(host.config.common_file);
  return File::Open(p.host, FileMode::kRandom, kCommonRecord);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar((unsigned char)a[i]) != UpperChar((unsigned char)b[i])) return false;
  return true;
}

#ifndef NDEBUG
// The index holds each name once, at the first slot that has it.
bool IndexIsExact(const VariableTable& t) {
  size_t first_slots = 0;
  for (int i = 1; i <= t.count; ++i) {
    if (t.names[size_t(i)].empty()) continue;
    auto it = t.index.find(t.names[size_t(i)]);
    if (it == t.index.end() || it->second > i || t.names[size_t(it->second)] != t.names[size_t(i)])
      return false;
    if (it->second == i) ++first_slots;
  }
  return first_slots == t.index.size();
}
#endif

}  // namespace

int VariableTable::Find(std::string_view name) const {
  auto it = index.find(name);
  assert(it == index.end() ||
         (it->second >= 1 && it->second <= count && names[size_t(it->second)] == name));
  return it == index.end() ? 0 : it->second;
}

int VariableTable::Set(std::string_view name, Value value, TextMarks value_marks) {
  int slot = Find(name);
  if (slot) {
    values[slot].Store(std::move(value));
    marks[slot] = std::move(value_marks);
    return slot;
  }
  if (count >= kMax) RaiseError(9, 3205);
  assert(count >= 0);
  ++count;
  ++generation;
  names[count] = std::string(name);
  values[count].Store(std::move(value));
  marks[count] = std::move(value_marks);
  index.emplace(names[count], count);
  return count;
}

void VariableTable::RemoveSlot(int slot) {
  if (slot < 1 || slot > count) return;
  for (int i = slot; i < count; ++i) {
    names[i] = std::move(names[i + 1]);
    values[i] = std::move(values[i + 1]);
    marks[i] = std::move(marks[i + 1]);
  }
  names[count].clear();
  values[count].clear();
  marks[count].clear();
  --count;
  Reindex();
}

void VariableTable::Clear() {
  for (int i = 0; i <= kMax; ++i) {
    names[i].clear();
    values[i].clear();
    marks[i].clear();
  }
  count = 1;
  index.clear();
  ++generation;
}

void VariableTable::Reindex() {
  ++generation;
  index.clear();
  for (int i = 1; i <= count; ++i)
    if (!names[i].empty()) index.emplace(names[i], i);  // emplace keeps the first
  assert(IndexIsExact(*this));
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && !NeedsNormalising(name) && name.find('.') == std::string_view::npos;
}

namespace {

Value Lookup(Host& host, std::string_view raw, bool* record_missing, TextMarks* marks) {
  if (marks) marks->clear();
  std::string normalised;
  std::string_view name = raw;
  if (NeedsNormalising(raw)) {
    size_t nul = raw.find('\0');
    if (nul != std::string_view::npos) raw = raw.substr(0, nul);
    normalised = UpperText(TrimBlanks(raw));
    name = normalised;
  }
  if (name.empty()) return {};
  if (name.find('.') != std::string_view::npos)
    return MapFieldValue(host, name, record_missing, marks);
  if (host.field_lookup) {
    std::string value;
    if (host.field_lookup(host, std::string(name), value)) return Value(std::move(value));
  }
  int slot = host.variables.Find(name);
  if (!slot) return {};
  if (marks) *marks = host.variables.marks[slot];
  return host.variables.values[slot];
}

}  // namespace

std::string LookupVariable(Host& host, std::string_view name, TextMarks* marks) {
  return Lookup(host, name, nullptr, marks).TakeText();
}

Value LookupArgumentValue(Host& host, std::string_view name, bool& record_missing,
                          TextMarks* marks) {
  return Lookup(host, name, &record_missing, marks);
}

void RaiseRecordMissing() {
  RaiseError(103, 3202);
}

namespace {

// True when `hint` is the slot an assignment to `name` goes to: found for
// it while the table is as it is now, and no open table's field can take
// the name first.
inline bool HintHolds(const Host& host, const SlotHint& hint, std::string_view name) {
  const VariableTable& t = host.variables;
  return hint.slot > 0 && hint.generation == t.generation && hint.slot <= t.count &&
         !(host.field_assign && host.database.table_open) && t.names[size_t(hint.slot)] == name;
}

inline void StoreInSlot(VariableTable& t, int slot, Value& value, TextMarks& marks) {
  t.values[size_t(slot)].Store(std::move(value));
  if (!marks.empty() || !t.marks[size_t(slot)].empty()) t.marks[size_t(slot)] = std::move(marks);
}

void Assign(Host& host, std::string_view raw, Value& value, TextMarks& marks,
            const SlotHint* hint) {
  VariableTable& t = host.variables;
  if (hint && HintHolds(host, *hint, raw)) {
    StoreInSlot(t, hint->slot, value, marks);
    return;
  }
  if (IsPlainName(raw)) {
    if (host.field_assign && host.field_assign(host, std::string(raw), value.text())) return;
    t.Set(raw, std::move(value), std::move(marks));
    return;
  }
  std::string name = UpperText(raw);
  size_t b = name.find_first_not_of(std::string_view(" \0", 2));
  if (b == std::string::npos) return;
  size_t e = name.find_last_not_of(std::string_view(" \0", 2));
  name = name.substr(b, e - b + 1);
  if (name.find('.') != std::string::npos) {
    AssignMapField(host, name, value.TakeText(), marks);
    return;
  }
  if (host.field_assign && host.field_assign(host, name, value.text())) return;
  t.Set(name, std::move(value), std::move(marks));
}

}  // namespace

void AssignVariable(Host& host, std::string_view raw, Value value) {
  TextMarks marks;
  if (host.interp.caller.TookIn()) marks = DerivedMarks(host, value.text());
  Assign(host, raw, value, marks, nullptr);
}

void AssignVariable(Host& host, std::string_view name, Value value, const SlotHint& hint) {
  TextMarks marks;
  if (host.interp.caller.TookIn()) marks = DerivedMarks(host, value.text());
  Assign(host, name, value, marks, &hint);
}

void AssignVariable(Host& host, std::string_view raw, Value value, TextMarks marks,
                    const SlotHint* hint) {
  Assign(host, raw, value, marks, hint);
}

void DeleteVariable(Host& host, std::string_view name) {
  if (name.empty()) return;
  int slot = host.variables.Find(name);
  if (slot) host.variables.RemoveSlot(slot);
}

void DeleteVariablesByPrefix(Host& host, std::string_view prefix) {
  if (prefix.empty()) return;
  VariableTable& t = host.variables;
  int kept = 0;
  bool removed = false;
  // One compacting pass removes the same entries as removing the first
  // match again and again.
  for (int i = 1; i <= t.count; ++i) {
    if (t.names[i].compare(0, prefix.size(), prefix) == 0 && t.names[i].size() >= prefix.size()) {
      removed = true;
      continue;
    }
    ++kept;
    if (kept != i) {
      t.names[kept] = std::move(t.names[i]);
      t.values[kept] = std::move(t.values[i]);
      t.marks[kept] = std::move(t.marks[i]);
    }
  }
  if (!removed) return;
  for (int i = kept + 1; i <= t.count; ++i) {
    t.names[i].clear();
    t.values[i].clear();
    t.marks[i].clear();
  }
  t.count = kept;
  t.Reindex();
}

std::string MapDescriptor(int offset, int length) {
  std::string d(4, '\0');
  PutInt16(d.data(), int16_t(offset));
  PutInt16(d.data() + 2, int16_t(length));
  return d;
}

std::string CommonLookup(Host& host, std::string_view name) {
  auto file = OpenCommonFile(host);
  int64_t records = file->Length() / kCommonRecord;
  std::string key = UpperText(name) + "=";
  for (int64_t n = 0; n < records; ++n) {
    std::string rec = file->ReadAt(n * kCommonRecord, kCommonRecord);
    std::string stored =
        UpperText(std::string_view(rec).substr(0, std::min<size_t>(12, rec.size())));
    if (stored.compare(0, key.size(), key) == 0 && stored.size() >= key.size()) {
      return std::string(TrimBlanks(GetFixedText(rec, 12, 80)));
    }
  }
  return {};
}

// SET name value (LET is the same statement).
void StatementSet(Host& host) {
  std::string name = NextArgumentWord(host);
  SlotHint hint = NextArgumentSlot(host);
  FetchTargetArgument(host);
  TextMarks marks;
  Value value = FetchValue(host, marks);
  if (HintHolds(host, hint, name)) {
    StoreInSlot(host.variables, hint.slot, value, marks);
    return;
  }
  Assign(host, name, value, marks, nullptr);
}

namespace {

void Step(Host& host, double delta) {
  std::string name = NextArgumentWord(host);
  SlotHint hint = NextArgumentSlot(host);
  // The fetched value is the variable's current value (or a field's).
  float current = float(FetchValue(host).number());
  // Single precision, as SingleText writes it; the text waits for a reader.
  double next = SingleNumber(double(current + float(delta)));
  VariableTable& t = host.variables;
  if (!host.interp.caller.TookIn() && HintHolds(host, hint, name)) {
    // The counter's own slot, as Assign would find it: stepped in place.
    t.values[size_t(hint.slot)].SetNumber(next, 7);
    t.marks[size_t(hint.slot)].clear();
    return;
  }
  AssignVariable(host, name, Value::Number(next, 7), hint);
}

}  // namespace

void StatementIncr(Host& host) {
  Step(host, 1);
}
void StatementDecr(Host& host) {
  Step(host, -1);
}

namespace {

// INCR or DECR of a plain name that holds a variable: the counter stepped
// in its slot, as Step does once the name is pushed and fetched.
template <int kDelta>
bool DirectStep(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& name = args[0];
  const Value* value = DirectValue(host, name);
  // A missing variable, a table field that may take the assignment, a
  // full argument list or a join below: Step's own way.
  if (!value || !name.slot || (host.field_assign && host.database.table_open) ||
      a.count >= ArgumentList::kMax || JoinBelow(a))
    return false;
  float current = float(value->number());
  double next = SingleNumber(double(current + float(kDelta)));
  host.variables.values[size_t(name.slot)].SetNumber(next, 7);
  NoteNameWord(a, size_t(a.count) + 1, name);
  return true;
}

}  // namespace

namespace {

// Stores a value a direct SET made of unmarked words: into the target's
// slot, or by assignment when the name has no variable yet. No open
// table's field can take it: DirectValue would have declined the target.
void StoreDirect(Host& host, const CachedWord& target, Value& value) {
  if (target.slot) {
    VariableTable& t = host.variables;
    t.values[size_t(target.slot)].Store(std::move(value));
    if (!t.marks[size_t(target.slot)].empty()) t.marks[size_t(target.slot)].clear();
    return;
  }
  TextMarks none;
  Assign(host, target.text.text(), value, none, nullptr);
}

// SET name word: the word (a literal, or a plain name's variable) stored in
// the target's slot, as StatementSet does once both are pushed and fetched.
bool DirectSetWord(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& target = args[0];
  CachedWord& source = args[1];
  // A full argument list, or an "&" that the fetch of the value (below it)
  // or of the target (the value itself is one) would join: SET's own way.
  if (a.count > ArgumentList::kMax - 2 || JoinBelow(a)) return false;
  const Value* value = DirectValue(host, source);
  if (!value || value->Is('&') || !DirectValue(host, target)) return false;
  Value stored = *value;
  NoteNameWord(a, size_t(a.count) + 1, source);
  NoteNameWord(a, size_t(a.count) + 2, target);
  StoreDirect(host, target, stored);
  return true;
}

// SET name, the value already on the argument list (a result of LEFT, LEN,
// CALC ...): the value fetched as StatementSet fetches it, the target's
// push and fetch left out.
bool DirectSetResult(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& target = args[0];
  // The target's fetch would join with a value that is "&".
  if (a.count >= ArgumentList::kMax || JoinBelow(a) || !DirectValue(host, target)) return false;
  SlotHint hint{target.slot, target.generation};
  NoteNameWord(a, size_t(a.count) + 1, target);
  TextMarks marks;
  Value value = FetchValue(host, marks);
  // The fetch may have run a procedure body that changed the table or
  // opened one whose fields take assignments. While the table's generation
  // holds, the slot found for the target's word is still that name's.
  const VariableTable& t = host.variables;
  if (hint.slot > 0 && hint.generation == t.generation &&
      !(host.field_assign && host.database.table_open)) {
    StoreInSlot(host.variables, hint.slot, value, marks);
    return true;
  }
  Assign(host, target.text.text(), value, marks, nullptr);
  return true;
}

// SET name, then a statement that hands its value on (SET N LEN S): the
// value stored as DirectSetResult stores it, without the push and fetch.
bool DirectSetTaken(Host& host, CachedWord* args, size_t count) {
  ArgumentList& a = host.interp.args;
  CachedWord& target = args[-2];
  // Room for the value and the target; no "&" below the value (its fetch
  // would join it).
  if (a.count > ArgumentList::kMax - 2 || JoinBelow(a) || !DirectValue(host, target)) return false;
  Value value;
  if (!args[-1].value(host, args, count, value)) return false;
  // The target's fetch would join with a value that is "&"; a value that
  // is a procedure body would run when fetched.
  if (value.Is('&') || value.StartsWith(kKeywordMark)) return false;
  NoteNameWord(a, size_t(a.count) + 2, target);
  StoreDirect(host, target, value);
  return true;
}

// SET name head & tail, of words: the join stored as StatementSet stores
// the joined value it fetches. A text that grows by a piece at a time
// (SET S S & T) takes the piece in place while its variable alone holds it.
bool DirectSetJoined(Host& host, CachedWord* args, size_t) {
  ArgumentList& a = host.interp.args;
  CachedWord& target = args[0];
  CachedWord& head_word = args[1];
  CachedWord& tail_word = args[3];
  // Room for four pushes, no "&" below the tail (the join would go on) or
  // as the head (the target's fetch would join it).
  if (a.count > ArgumentList::kMax - 4 || JoinBelow(a)) return false;
  const Value* head = DirectValue(host, head_word);
  const Value* tail = DirectValue(host, tail_word);
  if (!head || !tail || head->Is('&') || !DirectValue(host, target)) return false;
  size_t base = size_t(a.count);
  NoteNameWord(a, base + 1, tail_word);
  NoteNameWord(a, base + 3, head_word);
  NoteNameWord(a, base + 4, target);
  VariableTable& t = host.variables;
  if (target.slot && head_word.slot == target.slot &&
      t.values[size_t(target.slot)].AppendInPlace(*tail))
    return true;
  Value joined = Value::Built([head, tail](std::string& text) {
    head->AppendText(text);
    tail->AppendText(text);
  });
  StoreDirect(host, target, joined);
  return true;
}

}  // namespace

DirectForm VariableDirectForm(int index, const CachedWord* args, size_t count) {
  static const int incr = KeywordIndex("INCR");
  static const int decr = KeywordIndex("DECR");
  if (count == 1 && args[0].kind == kNameWord) {
    if (index == incr) return DirectStep<1>;
    if (index == decr) return DirectStep<-1>;
  }
  static const int set = KeywordIndex("SET");
  static const int let = KeywordIndex("LET");
  if ((index == set || index == let) && count >= 1 && args[0].kind == kNameWord) {
    if (count == 1) return DirectSetResult;
    if (count == 2 && IsTakenWord(args[1])) return DirectSetWord;
    if (count == 4 && IsTakenWord(args[1]) && args[2].kind == kLiteralWord &&
        args[2].text.Is('&') && IsTakenWord(args[3]))
      return DirectSetJoined;
  }
  return nullptr;
}

DirectForm VariableFusedForm(const CachedWord* left, size_t left_count, const CachedWord* keyword,
                             size_t) {
  static const int set = KeywordIndex("SET");
  static const int let = KeywordIndex("LET");
  if ((left->kind == set || left->kind == let) && left_count == 1 && left[1].kind == kNameWord &&
      keyword->value)
    return DirectSetTaken;
  return nullptr;
}

// CLEAR reads the two rightmost argument words without fetching them.
void StatementClear(Host& host) {
  ArgumentList& a = host.interp.args;
  if (a.count == 0) {
    host.variables.Clear();
    return;
  }
  std::string first = UpperText(ArgumentWord(host, 1));
  if (first == "ANY") {
    std::string prefix = a.count >= 2 ? UpperText(ArgumentWord(host, 2)) : std::string();
    DeleteVariablesByPrefix(host, prefix);
  } else {
    DeleteVariable(host, first);
  }
}

void StatementMap(Host& host) {
  std::string record = NextArgumentWord(host);
  FetchArgument(host);
  double total = NumericValue(FetchArgument(host));
  size_t size = total > 0 ? size_t(std::min(total, 65535.0)) : 0;
  AssignVariable(host, record, std::string(size, '\0'), TextMarks{});
  std::string upper_record = UpperText(TrimBlanks(record));
  long offset = 1;
  while (ArgumentsLeft(host)) {
    int length = WholeArgument(FetchArgument(host));
    std::string field = UpperText(TrimBlanks(NextArgumentWord(host)));
    if (!ArgumentsLeft(host)) field.clear();
    FetchArgument(host);
    if (!field.empty())
      AssignVariable(host, field + "$" + upper_record, MapDescriptor(int(offset), length));
    offset += length;
  }
}

void StatementGlobal(Host& host) {
  int index = WholeArgument(FetchArgument(host));
  if (index < 0 || index > SessionTexts::kMax) RaiseError(9, 3206);
  if (ArgumentsLeft(host)) {
    TextMarks marks;
    host.session.entries[size_t(index)] = FetchArgument(host, marks);
    host.session.marks[size_t(index)] = std::move(marks);
    if (index == 1) CallerNameKnown(host);
  } else {
    PushArgument(host, host.session.entries[size_t(index)], host.session.marks[size_t(index)]);
  }
}

// COMMON name value: a name matches a stored record only when the whole
// stored name (cut to 12) equals it, so COMMON AB no longer overwrites a
// stored ABC=, and a long name updates its own record instead of adding a
// new one every time.
void StatementCommon(Host& host) {
  std::string name = FetchArgument(host);
  std::string value = FetchArgument(host);
  std::string rec_name = name.substr(0, std::min<size_t>(12, name.size()));
  std::string record = FixedText(rec_name, 12) + FixedText(value, 80) + "\r\n";
  auto file = OpenCommonFile(host);
  int64_t count = file->Length() / kCommonRecord;
  for (int64_t n = 0; n < count; ++n) {
    std::string rec = file->ReadAt(n * kCommonRecord, 12);
    if (SameIgnoringCase(TrimTrailingBlanks(rec), TrimTrailingBlanks(rec_name))) {
      file->WriteAt(n * kCommonRecord, record);
      return;
    }
  }
  file->WriteAt(count * kCommonRecord, record);
}

void StatementAsk(Host& host) {
  int listed = 0;
  for (int i = 1; i <= host.variables.count; ++i) {
    if (host.variables.names[i].empty()) continue;
    // A pause before every twentieth line, so a page never scrolls away.
    if (++listed == 20) {
      WaitKey(host);
      listed = 0;
    }
    MarkedText line;
    line.Add("{" + host.variables.names[i] + "}\t[")
        .Add(host.variables.values[i].text(), host.variables.marks[i])
        .Add("]\r\n");
    OutputText(host, std::move(line.text), line.marks);
  }
}

}  // namespace vortan
