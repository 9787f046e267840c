// String and number statements: each takes its arguments and pushes a
// result, so they nest like functions (PRINT LEFT UPPER NAME 3). None of
// them changes a variable. Whole-number arguments are rounded halves to
// even and must fit in 16 bits (error 6); counts below zero are error 5.
#include <cmath>
#include <string>

#include "host/Host.h"
#include "interp/DirectForms.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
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

}  // namespace

// The result of LEFT, RIGHT and MID is the fetched value cut down: the
// value itself when the part is the whole text, and cut in place when no
// variable holds it (a joined text).
void StatementLeft(Host& host) {
  Value text = FetchValue(host);
  int n = WholeValue(host);
  if (n < 0) RaiseError(5, 3401);
  text.KeepPart(0, size_t(n));
  PushValue(host, std::move(text));
}

void StatementRight(Host& host) {
  Value text = FetchValue(host);
  int n = WholeValue(host);
  if (n < 0) RaiseError(5, 3402);
  size_t size = text.size();
  if (size_t(n) < size) text.KeepPart(size - size_t(n), size_t(n));
  PushValue(host, std::move(text));
}

// SUBSTR = MID: text, start, length; a length of 0 or none takes the rest.
void StatementSubstr(Host& host) {
  Value text = FetchValue(host);
  int start = WholeValue(host);
  int length = WholeValue(host);
  if (start < 1) RaiseError(5, 3403);
  if (length < 0) RaiseError(5, 3404);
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

// The direct forms of the string statements (interp/DirectForms.h): none yet.
DirectForm StringDirectForm(int, const CachedWord*, size_t) {
  return nullptr;
}

}  // namespace vortan
