// The tokenizer. Its output is stored in tokenized script files, so every
// step below is part of the file format and keeps its order.
#include "program/Tokenizer.h"

#include <algorithm>

#include "host/Host.h"
#include "interp/Interpreter.h"
#include "interp/Keywords.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "text/Replace.h"

namespace vortan {

namespace {

void RemoveComments(std::string& line) {
  for (;;) {
    size_t start = line.find("/*");
    if (start == std::string::npos) return;
    size_t close = line.find("*/", start + 2);
    std::string comment =
        close == std::string::npos ? line.substr(start) : line.substr(start, close + 2 - start);
    ReplaceAll(line, comment, "");
  }
}

std::string Marker(const TokenizerState& t) {
  std::string m(3, '\x01');
  m[1] = char(t.literal_high);
  m[2] = char(t.literal_low);
  return m;
}

void Advance(TokenizerState& t) {
  if (++t.literal_low >= 254) {
    t.literal_low = 176;
    ++t.literal_high;
  }
}

// Counters as one number, high * 256 + low, so markers compare in order.
int MarkerKey(unsigned char high, unsigned char low) {
  return high * 256 + low;
}

// The highest marker in `text` that the counters can make, 0 when none.
int HighestMarker(std::string_view text) {
  int highest = 0;
  for (size_t at = text.find('\x01'); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('\x01', at + 1)) {
    unsigned char high = (unsigned char)text[at + 1], low = (unsigned char)text[at + 2];
    if (high >= 176 && low >= 176 && low <= 253) highest = std::max(highest, MarkerKey(high, low));
  }
  return highest;
}

// Where a line's own numbering starts. At the top level every line starts
// afresh. A line tokenized while others run (CALL, GO, a statement typed at
// an input, one the host builds) is run before they finish, so it numbers
// its literals after every marker they hold: their literals have not all
// been read yet.
void StartLineNumbering(Host& host) {
  TokenizerState& t = host.tokenizer;
  t.literal_low = 176;
  t.literal_high = 176;
  int highest = 0;
  for (const LineState* s = host.interp.line; s; s = s->outer)
    highest = std::max(highest, HighestMarker(s->text));
  if (!highest) return;
  t.literal_high = highest / 256;
  t.literal_low = highest % 256;
  Advance(t);  // past 255 253 the next literal is error 9
}

void ExtractLiterals(Host& host, std::string& line, char quote,
                     std::vector<TokenizedLiteral>* literals) {
  TokenizerState& t = host.tokenizer;
  for (;;) {
    size_t open = line.find(quote);
    if (open == std::string::npos) return;
    size_t close = line.find(quote, open + 1);
    std::string literal =
        close == std::string::npos ? line.substr(open) : line.substr(open, close + 1 - open);
    if (t.literal_high > 255) RaiseError(9, 2201);  // no marker can name it
    std::string marker = Marker(t);
    ReplaceAll(line, literal, " " + marker + " ");
    std::string value;
    value.reserve(literal.size());
    for (char c : literal)
      if (c != quote) value.push_back(c);
    if (literals) literals->push_back({marker, value});
    host.variables.Set(marker, std::move(value));
    Advance(t);
  }
}

void SplitOperators(std::string& line) {
  std::string out;
  out.reserve(line.size() * 2);
  for (char c : line) {
    switch (c) {
      case '+':
      case '-':
      case '*':
      case '/':
      case '<':
      case '>':
      case '(':
      case ')':
      case '=':
      case '&':
        out += ' ';
        out += c;
        out += ' ';
        break;
      case '?':
        break;
      default:
        out += c;
    }
  }
  ReplaceAll(out, "_\r\n", " ");
  line = std::move(out);
}

// The letters every keyword has at least one of.
bool HasKeywordLetter(const std::string& line) {
  return line.find_first_of("BCDFGHKLMNPRSTVWX") != std::string::npos;
}

}  // namespace

std::string ReorderStatements(const std::string& text) {
  if (text.find_first_of("\r:") == std::string::npos) return text;
  // first : second : third gives "third second first".
  std::string out;
  size_t end = text.size();
  for (;;) {
    size_t sep = end == 0 ? std::string::npos : text.find_last_of("\r:", end - 1);
    size_t start = sep == std::string::npos ? 0 : sep + 1;
    out.append(text, start, end - start);
    if (sep == std::string::npos) break;
    out += ' ';
    end = sep;
  }
  return out;
}

void TokenizeLine(Host& host, std::string& line) {
  TokenizeLine(host, line, nullptr);
}

void TokenizeLine(Host& host, std::string& line, std::vector<TokenizedLiteral>* literals) {
  // An empty line tokenizes to itself; a line that begins with the mark is
  // tokenized already.
  if (line.empty() || line[0] == kKeywordMark) return;
  TokenizerState& t = host.tokenizer;
  if (line.find_first_of("/*'\"") != std::string::npos) {
    RemoveComments(line);
    if (!t.continuous) StartLineNumbering(host);
    ExtractLiterals(host, line, '"', literals);
    ExtractLiterals(host, line, '\'', literals);
  }
  if (line.find_first_of("+-*/<>()=&_?") != std::string::npos) SplitOperators(line);
  if (line.find_first_of("\r:{}") != std::string::npos) {
    std::string kept;
    kept.reserve(line.size());
    for (char c : line)
      if (c != '\n' && c != '{' && c != '}') kept.push_back(c);
    line = ReorderStatements(kept);
  }
  std::string spaced;
  spaced.reserve(line.size() + 2);
  spaced += ' ';
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ',' || c == ';') c = ' ';
    spaced += char(UpperChar((unsigned char)c));
  }
  spaced += ' ';
  // "_" before a blank becomes a blank, then runs of blanks become one.
  std::string line2;
  line2.reserve(spaced.size());
  for (size_t i = 0; i < spaced.size(); ++i) {
    char c = spaced[i];
    if (c == '_' && i + 1 < spaced.size() &&
        (spaced[i + 1] == ' ' || spaced[i + 1] == ',' || spaced[i + 1] == ';'))
      c = ' ';
    if (c == ' ' && !line2.empty() && line2.back() == ' ') continue;
    line2 += c;
  }
  // Keywords: whole words only. The table walk of the format replaces every
  // blank-delimited word equal to a keyword; a word lookup does the same.
  std::string out;
  out.reserve(line2.size());
  if (HasKeywordLetter(line2)) {
    size_t i = 0;
    while (i < line2.size()) {
      size_t j = line2.find(' ', i);
      if (j == std::string::npos) j = line2.size();
      std::string_view word(line2.data() + i, j - i);
      int index = word.size() <= 8 ? KeywordIndex(word) : 0;
      if (index) {
        out += kKeywordMark;
        out += std::to_string(index);
      } else {
        out.append(word);
      }
      if (j < line2.size()) out += ' ';
      i = j + 1;
    }
  } else {
    out = std::move(line2);
  }
  size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) {
    line.clear();
    return;
  }
  size_t e = out.find_last_not_of(' ');
  line = out.substr(b, e - b + 1);
}

}  // namespace vortan
