// String and number statements: each takes its arguments and pushes a
// result, so they nest like functions (PRINT LEFT UPPER NAME 3). None of
// them changes a variable. Whole-number arguments are rounded halves to
// even and must fit in 16 bits (error 6); counts below zero are error 5.
#include <algorithm>
#include <cmath>
#include <string>

#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/DirectWords.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "text/AtFunctions.h"
#include "text/Crc16.h"
#include "text/Number.h"
#include "text/StringFunctions.h"
#include "text/Using.h"

namespace vortan {

// Error sites 3400-3499.

namespace {

// "Short" number text (7 significant digits) and "long" (15).
std::string ShortText(double value) {
  return NumberText(value, 7);
}
std::string LongText(double value) {
  return NumberText(value, 15);
}

// A whole-number argument, read through the value's number.
int WholeValue(Host& host) {
  return WholeNumber(FetchValue(host).number());
}

int Count(Host& host, int site) {
  int n = WholeValue(host);
  if (n < 0) RaiseError(5, site);
  return n;
}

// The counts of LEFT and RIGHT and the start and length of MID, refused
// out of range, for the handlers and their direct forms alike.
size_t LeftCount(int n) {
  if (n < 0) RaiseError(5, 3401);
  return size_t(n);
}
size_t RightCount(int n) {
  if (n < 0) RaiseError(5, 3402);
  return size_t(n);
}
void CheckMidPart(int start, int length) {
  if (start < 1) RaiseError(5, 3403);
  if (length < 0) RaiseError(5, 3404);
}

}  // namespace

// The result of LEFT, RIGHT and MID is the fetched value cut down: the
// value itself when the part is the whole text, and cut in place when no
// variable holds it (a joined text).
void StatementLeft(Host& host) {
  Value text = FetchValue(host);
  size_t n = LeftCount(WholeValue(host));
  text.KeepPart(0, n);
  PushValue(host, std::move(text));
}

void StatementRight(Host& host) {
  Value text = FetchValue(host);
  size_t n = RightCount(WholeValue(host));
  size_t size = text.size();
  if (n < size) text.KeepPart(size - n, n);
  PushValue(host, std::move(text));
}

// SUBSTR = MID: text, start, length; a length of 0 or none takes the rest.
void StatementSubstr(Host& host) {
  Value text = FetchValue(host);
  int start = WholeValue(host);
  int length = WholeValue(host);
  CheckMidPart(start, length);
  text.KeepPart(size_t(start) - 1, length == 0 ? std::string::npos : size_t(length));
  PushValue(host, std::move(text));
}

void StatementInstr(Host& host) {
  Value text = FetchValue(host);
  Value pattern = FetchValue(host);
  size_t at = text.text().find(pattern.text());
  PushValue(host, Value::Number(at == std::string::npos ? 0 : double(at + 1), 7));
}

void StatementLen(Host& host) {
  PushValue(host, Value::Number(double(FetchValue(host).size()), 7));
}

// UPPER = UCASE, LOWER = LCASE.
void StatementUpper(Host& host) {
  PushArgument(host, UpperText(FetchArgument(host)));
}
void StatementLower(Host& host) {
  PushArgument(host, LowerText(FetchArgument(host)));
}

void StatementLtrim(Host& host) {
  std::string text = FetchArgument(host);
  PushArgument(host, std::string(TrimLeadingBlanks(text)));
}

void StatementRtrim(Host& host) {
  std::string text = FetchArgument(host);
  PushArgument(host, std::string(TrimTrailingBlanks(text)));
}

void StatementFix(Host& host) {
  std::string text = FetchArgument(host);
  FixWidth(text, WholeArgument(FetchArgument(host)), 3405);
  PushArgument(host, std::move(text));
}

void StatementDup(Host& host) {
  std::string text = FetchArgument(host);
  int n = Count(host, 3406);
  if (text.empty()) RaiseError(5, 3407);
  PushArgument(host, std::string(size_t(n), text[0]));
}

void StatementChr(Host& host) {
  PushArgument(host, CharacterText(WholeArgument(FetchArgument(host)), 3408));
}

// ASCII = ASC.
void StatementAscii(Host& host) {
  std::string text = FetchArgument(host);
  PushArgument(host, text.empty() ? ShortText(-1) : ShortText(static_cast<unsigned char>(text[0])));
}

// Capitals-first form: trimmed, lower-cased, runs of blanks made one, and
// the first letter of every word upper-cased. An empty result pushes
// nothing.
void StatementCaps(Host& host) {
  std::string text = FetchArgument(host);
  std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty()) return;
  std::string lower = LowerText(trimmed);
  std::string result;
  bool word_start = true;
  for (char c : lower) {
    if (c == ' ') {
      if (!word_start) result.push_back(' ');
      word_start = true;
      continue;
    }
    result.push_back(word_start ? char(UpperChar(static_cast<unsigned char>(c))) : c);
    word_start = false;
  }
  PushArgument(host, std::move(result));
}

// JOHN SMITH becomes SMITH JOHN: the part after the first inner blank, a
// blank, the part before it.
void StatementFlip(Host& host) {
  std::string text(TrimBlanks(FetchArgument(host)));
  size_t blank = text.find(' ');
  if (blank != std::string::npos) text = text.substr(blank + 1) + " " + text.substr(0, blank);
  PushArgument(host, std::move(text));
}

void StatementUsing(Host& host) {
  std::string picture = FetchArgument(host);
  std::string number = FetchArgument(host);
  PushArgument(host, FormatUsing(picture, NumericValue(number)));
}

void StatementTime(Host& host) {
  PushArgument(host, TimeText(host));
}
void StatementDate(Host& host) {
  PushArgument(host, DateText(host));
}

// The CRC of the expression text the host keeps (the arguments of the last
// at-function or the last CALC expression), not of an argument.
void StatementCrc(Host& host) {
  PushArgument(host, CrcText(host.at.expression_text));
}

void StatementLookup(Host& host) {
  std::string file_name = FetchArgument(host);
  std::string key = FetchArgument(host);
  std::string line;
  if (!LookupLine(host, file_name, key, line)) line = file_name + "?";
  PushArgument(host, std::move(line));
}

void StatementNul(Host& host) {
  for (int k = 0; k < 10; ++k) FetchArgument(host);
}

void StatementVal(Host& host) {
  PushArgument(host, LongText(NumericValue(FetchArgument(host))));
}

void StatementAbs(Host& host) {
  PushArgument(host, LongText(std::fabs(NumericValue(FetchArgument(host)))));
}

// NEG = MINUS.
void StatementNeg(Host& host) {
  PushArgument(host, LongText(-NumericValue(FetchArgument(host))));
}

namespace {

// The value forms (interp/DirectForms.h) of the string statements whose
// arguments are all words: each reads its words' values as the handler's
// fetches would and hands over the handler's result.

bool LenValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[1];
  if (!TakeWords(host, args, 1, v)) return false;
  NoteWords(host.interp.args, args, 1);
  out = Value::Number(double(v[0]->size()), 7);
  return true;
}

bool LeftValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  size_t n = LeftCount(WholeNumber(v[1]->number()));
  out = Value::PartOf(*v[0], 0, n);
  return true;
}

bool RightValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  size_t n = RightCount(WholeNumber(v[1]->number()));
  size_t size = v[0]->size();
  out = n < size ? Value::PartOf(*v[0], size - n, n) : *v[0];
  return true;
}

bool SubstrValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[3];
  if (!TakeWords(host, args, 3, v)) return false;
  NoteWords(host.interp.args, args, 3);
  int start = WholeNumber(v[1]->number());
  int length = WholeNumber(v[2]->number());
  CheckMidPart(start, length);
  out = Value::PartOf(*v[0], size_t(start) - 1, length == 0 ? std::string::npos : size_t(length));
  return true;
}

bool InstrValue(Host& host, CachedWord* args, size_t, Value& out) {
  const Value* v[2];
  if (!TakeWords(host, args, 2, v)) return false;
  NoteWords(host.interp.args, args, 2);
  size_t at = v[0]->text().find(v[1]->text());
  out = Value::Number(at == std::string::npos ? 0 : double(at + 1), 7);
  return true;
}

// LEFT text & piece count: the fetch joins the text and the piece, and the
// join is cut; here only the part kept is copied, into one new value, and
// a part that lies within the text is the text's own part (a text kept at
// its length, SET S LEFT S & 'x' 10, is not copied at all).
bool LeftJoinedValue(Host& host, CachedWord* args, size_t, Value& out) {
  ArgumentList& a = host.interp.args;
  // Room for four pushes, and no "&" below the count (its fetch would join
  // it) or as the count (the join would go on below it).
  if (a.count > ArgumentList::kMax - 4 || JoinBelow(a)) return false;
  const Value* text = DirectValue(host, args[0]);
  const Value* piece = DirectValue(host, args[2]);
  const Value* count = DirectValue(host, args[3]);
  if (!text || !piece || !count || count->Is('&')) return false;
  NoteWords(a, args, 4);
  size_t n = LeftCount(WholeNumber(count->number()));
  const std::string& head = text->text();
  if (n <= head.size()) {
    out = Value::PartOf(*text, 0, n);
    return true;
  }
  const std::string& tail = piece->text();
  size_t more = std::min(n - head.size(), tail.size());
  out = Value::Built([&head, &tail, more](std::string& part) {
    part.reserve(head.size() + more);
    part.append(head);
    part.append(tail, 0, more);
  });
  return true;
}

// Each direct form is its value form and the push of the value.
template <ValueForm kValue>
bool PushedValue(Host& host, CachedWord* args, size_t count) {
  Value value;
  if (!kValue(host, args, count, value)) return false;
  PushValue(host, std::move(value));
  return true;
}

bool IsJoinWord(const CachedWord& w) {
  return w.kind == kLiteralWord && w.text.Is('&');
}

}  // namespace

namespace {

// The value form of a string statement for its words, or nullptr.
ValueForm FindStringValue(int index, const CachedWord* args, size_t count) {
  static const int len = KeywordIndex("LEN");
  static const int left = KeywordIndex("LEFT");
  static const int right = KeywordIndex("RIGHT");
  static const int mid = KeywordIndex("MID");
  static const int substr = KeywordIndex("SUBSTR");
  static const int instr = KeywordIndex("INSTR");
  for (size_t k = 0; k < count; ++k)
    if (!IsTakenWord(args[k])) return nullptr;
  if (index == len && count == 1) return LenValue;
  if (index == left && count == 2) return LeftValue;
  if (index == left && count == 4 && IsJoinWord(args[1])) return LeftJoinedValue;
  if (index == right && count == 2) return RightValue;
  if ((index == mid || index == substr) && count == 3) return SubstrValue;
  if (index == instr && count == 2) return InstrValue;
  return nullptr;
}

}  // namespace

DirectForm StringDirectForm(int index, const CachedWord* args, size_t count) {
  ValueForm value = FindStringValue(index, args, count);
  if (value == LenValue) return PushedValue<LenValue>;
  if (value == LeftValue) return PushedValue<LeftValue>;
  if (value == LeftJoinedValue) return PushedValue<LeftJoinedValue>;
  if (value == RightValue) return PushedValue<RightValue>;
  if (value == SubstrValue) return PushedValue<SubstrValue>;
  if (value == InstrValue) return PushedValue<InstrValue>;
  return nullptr;
}

ValueForm StringValueForm(int index, const CachedWord* args, size_t count) {
  return FindStringValue(index, args, count);
}

}  // namespace vortan
