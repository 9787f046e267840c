// The check mode. The interpreter takes any word that is not a keyword for
// a variable name, so a misspelled keyword, a jump to a label that is not
// there or a quote left open only shows as a program that does the wrong
// thing. The checker reads the source the way the loader and the tokenizer
// do and names those places by source line.
#include "program/Checker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "interp/Keywords.h"
#include "platform/ByteLayout.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/NodeFiles.h"
#include "platform/Paths.h"
#include "text/CharSet.h"
#include "text/Number.h"

namespace vortan {

namespace {

// The default word handler's value characters: such a word is its own value.
constexpr CharSet kValueChars(" 0123456789()<>?+-*/&=");
constexpr size_t kStoreLines = 1000;
// Texts at depths 0, 1 and 2 are scanned. The bound also ends a literal that names itself: the
// source may hold the marker byte, so the first literal can contain its own marker.
constexpr int kNestedDepth = 3;

// A text with the source line of each character, so that words keep their
// line through the tokenizer's rewrites.
struct LinedText {
  std::string s;
  // Kept exactly as long as s, with line[i] the source line of s[i]; whatever changes one must
  // change the other.
  std::vector<int> line;

  void Append(const std::string& text, int at_line) {
    s += text;
    line.insert(line.end(), text.size(), at_line);
  }
  void Push(char c, int at_line) {
    s += c;
    line.push_back(at_line);
  }
  // Clamped, because Words asks with positions counted in a copy padded with blanks, which can lie
  // past the end. An empty text answers 0.
  int LineAt(size_t pos) const { return line.empty() ? 0 : line[std::min(pos, line.size() - 1)]; }
  // Every occurrence, left to right, as the tokenizer replaces; the new
  // characters take the line of the occurrence.
  void ReplaceAll(const std::string& from, const std::string& to) {
    // An empty pattern is found again at the same place for ever, so the loop below would not end.
    if (from.empty()) return;
    LinedText out;
    size_t done = 0;
    // The search goes on in the old text behind the occurrence, so a replacement that itself holds
    // the pattern is not replaced again.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, done)) {
      out.s.append(s, done, pos - done);
      out.line.insert(out.line.end(), line.begin() + long(done), line.begin() + long(pos));
      out.Append(to, line[pos]);
      done = pos + from.size();
    }
    // The tail behind the last occurrence; with no occurrence done is still 0 and the whole text
    // is copied unchanged.
    out.s.append(s, done, std::string::npos);
    out.line.insert(out.line.end(), line.begin() + long(done), line.end());
    *this = std::move(out);
  }
};

struct Word {
  std::string text;  // upper-cased; a literal is "\x01" and its number
  int line;
};
using Statement = std::vector<Word>;

// The value has its own quote characters removed but keeps the other kind, so a statement text in
// double quotes can hold literals in single quotes for Nested to find. The line is that of the
// opening quote.
struct Literal {
  std::string value;
  int line;
};

// Looks at the first byte alone. A source word that begins with that byte passes too, so the
// number must go through LiteralOf before it is used as an index.
bool IsLiteral(const Word& w) {
  return !w.text.empty() && w.text[0] == '\x01';
}
bool IsKeyword(const std::string& text) {
  return text.size() <= 8 && KeywordIndex(text) != 0;
}
// The point is not among the value characters, so 1.5 fails here, counts as a name and is dealt
// with by ReportNames.
bool IsValue(const std::string& text) {
  return kValueChars.HoldsAll(text);
}
bool IsName(const Word& w) {
  return !IsLiteral(w) && !IsKeyword(w.text) && !IsValue(w.text);
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(UpperChar((unsigned char)c));
  return text;
}

// A word as an operator reads it: control characters such as a TAB (which
// does not separate words) made visible.
std::string Shown(const std::string& text) {
  // A control byte is shown as ^ and the character 64 above it: byte 1 becomes ^A. Messages
  // therefore stay on one line even when a word holds a stray control character.
  std::string out;
  for (unsigned char c : text) {
    if (c == '\t')
      out += "<TAB>";
    else if (c < 32)
      out += "^" + std::string(1, char(c + 64));
    else
      out += char(c);
  }
  return out;
}

std::string TabHint(const std::string& word) {
  return word.find('\t') != std::string::npos ? " (a TAB does not separate words: use blanks)" : "";
}

// The tokenizer's steps on one store line, keeping the statements in
// source order instead of reversing them.
class Scanner {
 public:
  // Both lists belong to the Checker and are shared by all its scans, so literal numbers run on
  // from line to line and a marker means the same literal in any statement.
  Scanner(std::vector<Literal>& literals, std::vector<CheckFinding>& findings)
      : literals_(literals), findings_(findings) {}

  // The order matters. Literals leave the text before operators and separators are looked for, so
  // a ':' or '+' inside quotes splits nothing. Comments go first of all, so a comment opening
  // inside quotes counts as one. The result has at least one statement, which may be empty.
  std::vector<Statement> Scan(LinedText t) {
    if (t.s.find_first_of("/*'\"") != std::string::npos) {
      RemoveComments(t);
      ExtractLiterals(t, '"');
      ExtractLiterals(t, '\'');
    }
    // The underscore is in this set although it is no operator: SplitOperators also joins lines
    // that end in "_" inside a brace block, and that must happen before the CR is taken as a
    // separator below.
    if (t.s.find_first_of("+-*/<>()=&_?") != std::string::npos) SplitOperators(t);
    std::vector<Statement> statements;
    LinedText current;
    auto finish = [&] {
      statements.push_back(Words(current));
      current = LinedText();
    };
    bool separators = t.s.find_first_of("\r:{}") != std::string::npos;
    for (size_t i = 0; i < t.s.size(); ++i) {
      char c = t.s[i];
      // Inside a joined block the CR of each CR LF pair ends the statement, so the LF is dropped
      // here, as are the braces themselves.
      if (separators && (c == '\n' || c == '{' || c == '}')) continue;
      if (separators && (c == '\r' || c == ':')) {
        finish();
        continue;
      }
      current.Push(c, t.line[i]);
    }
    // What follows the last separator is a statement as well: "A:B" gives two, and an empty line
    // gives one without words, which Run has to test for.
    finish();
    return statements;
  }

 private:
  static void RemoveComments(LinedText& t) {
    for (;;) {
      size_t start = t.s.find("/*");
      if (start == std::string::npos) return;
      size_t close = t.s.find("*/", start + 2);
      // Identical comments go in the same pass. Each pass shortens the text, so the loop ends even
      // when a removal brings a slash and a star together as a new opening.
      t.ReplaceAll(
          close == std::string::npos ? t.s.substr(start) : t.s.substr(start, close + 2 - start),
          "");
    }
  }

  void ExtractLiterals(LinedText& t, char quote) {
    for (;;) {
      size_t open = t.s.find(quote);
      if (open == std::string::npos) return;
      size_t close = t.s.find(quote, open + 1);
      // Taken before the replacement below, while the position of the quote still holds.
      int line = t.LineAt(open);
      if (close == std::string::npos)
        findings_.push_back({line, std::string("unterminated quote: the text from ") + quote +
                                       " runs to the end of the line"});
      std::string literal =
          close == std::string::npos ? t.s.substr(open) : t.s.substr(open, close + 1 - open);
      std::string value;
      for (char c : literal)
        if (c != quote) value.push_back(c);
      // The number is the index the literal gets in the list, so the marker must be made before
      // the push.
      std::string marker = "\x01" + std::to_string(literals_.size());
      literals_.push_back({value, line});
      // Equal literals in one text share a number: in "A" + "A" both become the same marker,
      // though each marker keeps its own line. The blanks around it make the marker a word by
      // itself.
      t.ReplaceAll(literal, " " + marker + " ");
    }
  }

  // A+B becomes "A + B", and ">=" becomes two words. Question marks are dropped, so ?X and X are
  // the same name to the checks.
  static void SplitOperators(LinedText& t) {
    LinedText out;
    for (size_t i = 0; i < t.s.size(); ++i) {
      char c = t.s[i];
      if (c == '?') continue;
      if (std::string_view("+-*/<>()=&").find(c) != std::string_view::npos)
        out.Append(std::string(" ") + c + " ", t.line[i]);
      else
        out.Push(c, t.line[i]);
    }
    out.ReplaceAll("_\r\n", " ");
    t = std::move(out);
  }

  // "," and ";" separate like blanks; "_" before a separator is one too.
  static Statement Words(const LinedText& t) {
    // The blank in front moves each character up by one, so a word starting at i here stands at i
    // - 1 in the lined text. The blank behind lets a trailing "_" be seen as standing before a
    // separator.
    std::string s = " " + t.s + " ";
    for (char& c : s) {
      if (c == ',' || c == ';') c = ' ';
      c = char(UpperChar((unsigned char)c));
    }
    // Goes left to right once, so of several underscores just the last gives way: "A__" becomes
    // the word "A_".
    for (size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == '_' && s[i + 1] == ' ') s[i] = ' ';
    Statement words;
    size_t i = 0;
    while (i < s.size()) {
      size_t j = s.find(' ', i);
      if (j == std::string::npos) j = s.size();
      // Adjacent blanks give j equal to i and no word.
      if (j > i) words.push_back({s.substr(i, j - i), t.LineAt(i == 0 ? 0 : i - 1)});
      i = j + 1;
    }
    return words;
  }

  std::vector<Literal>& literals_;
  std::vector<CheckFinding>& findings_;
};

struct StoreLine {
  // Taken before comments and literals are removed, since FirstLineBeginning compares jump targets
  // with this text.
  std::string raw;                           // as the loader stores it
  std::vector<const Statement*> statements;  // in the checker's list
  std::string label;                         // the first word when it names the line
  bool procedure = false;
};

// A jump is only noted while statements are collected and judged by ReportJump at the end, when
// all lines and names are known. The target is a copy; without a target its text is empty and it
// carries the keyword's line.
struct Jump {
  std::string keyword;  // GOTO, GOSUB or CALL
  Word target;
  bool missing = false;
};

class Checker {
 public:
  // Loading waits for the body, when all members exist. The scanner refers to this object's lists
  // and other members point into all_, so a Checker must not be copied or moved.
  Checker(const std::vector<std::string>& source, const TableFields& table_fields)
      : table_fields_(table_fields), scanner_(literals_, findings_) {
    Load(source);
  }

  // Labels and procedures come first, then the names statements set, and only then the findings on
  // names and jumps. A name may be used on an earlier line than the one that sets it, so reporting
  // during collection would accuse good names.
  std::vector<CheckFinding> Run() {
    for (size_t n = 0; n < store_.size(); ++n) {
      StoreLine& l = store_[n];
      if (l.statements.empty() || l.statements.front()->empty()) continue;
      const Statement& first = *l.statements.front();
      // PROC has to be the last word of the first statement, and the word before it is the name:
      // "TOTAL PROC : ..." defines TOTAL.
      if (first.size() >= 2 && first.back().text == "PROC") {
        // NAME PROC : body defines a procedure when the program is compiled.
        l.procedure = true;
        procedures_.insert(first[first.size() - 2].text);
        Exempt(first[first.size() - 2]);
        Exempt(first.back());
      } else if (IsName(first.front()) && first.front().text.find('.') == std::string::npos) {
        l.label = first.front().text;
        labels_.insert(l.label);
        Exempt(first.front());
        // A label is followed by a statement, if anything: a misspelled
        // keyword at the start of a line reads as a label.
        if (first.size() >= 2 && (IsLiteral(first[1]) || !IsKeyword(first[1].text)))
          Report(first.front().line,
                 Shown(l.label) +
                     " is neither a keyword nor a label before a statement (the first word of "
                     "a line is a label, and what follows it here is no keyword)" +
                     TabHint(l.label));
        if (l.statements.size() > 1)
          Report(first.front().line, "label " + Shown(l.label) +
                                         " shares its line with ':' statements: RUN finds it, "
                                         "but PRUN and the compiler lose it (put the label's "
                                         "first statement on a line of its own)");
      }
    }
    // Goes through the store lines and not all_, because Nested appends to all_ during this pass:
    // that would invalidate the loop's iterators, and nested statements would be collected twice.
    for (StoreLine& l : store_)
      for (const Statement* s : l.statements) Collect(*s, 0);
    // all_ now also holds the statements found inside literals, and nothing is added to it any
    // more.
    for (const Statement& s : all_) ReportNames(s);
    for (const Jump& j : jumps_) ReportJump(j);
    // Stable, so findings on the same line keep the order in which the passes above made them.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
    return findings_;
  }

 private:
  void Load(const std::vector<std::string>& source) {
    // Continuation and brace blocks as the loader joins them.
    size_t i = 0;
    while (i < source.size()) {
      LinedText t;
      int first = int(i) + 1;
      t.Append(source[i], first);
      ++i;
      // The next line is joined without a blank and the "_" stays: "A_" and " B" give two words,
      // "A_" and "B" the single word A_B. An empty line in between does not end the joining.
      while (!t.s.empty() && t.s.back() == '_' && i < source.size()) {
        t.Append(source[i], int(i) + 1);
        ++i;
      }
      if (t.s.find('{') != std::string::npos) {
        // Any closing brace in the joined text ends the block, even one in quotes. Without one the
        // rest of the source becomes part of this program line.
        while (t.s.find('}') == std::string::npos && i < source.size()) {
          t.Append("\r\n", int(i) + 1);
          t.Append(source[i], int(i) + 1);
          ++i;
        }
      }
      if (store_.size() == kStoreLines)
        Report(first, "the program has more than 1000 lines: loading it stops with error 9");
      StoreLine l;
      l.raw = t.s;
      for (Statement& s : scanner_.Scan(std::move(t))) {
        // The statement is moved into its final place before its address is taken; StoreLine and
        // exempt_ both rely on that address.
        all_.push_back(std::move(s));
        l.statements.push_back(&all_.back());
      }
      store_.push_back(std::move(l));
    }
  }

  void Report(int line, std::string message) {
    // The same word twice on one line gives one finding.
    for (const CheckFinding& f : findings_)
      if (f.line == line && f.message == message) return;
    findings_.push_back({line, std::move(message)});
  }

  // Excuses this one occurrence, not the name. The word must be the one inside all_, since the
  // address of a copy would match nothing in ReportNames.
  void Exempt(const Word& w) { exempt_.insert(&w); }

  const Literal* LiteralOf(const Word& w) const {
    if (!IsLiteral(w)) return nullptr;
    // The source itself may hold the marker byte: only the checker's own
    // markers (the byte and a literal's number) name a literal.
    size_t n = 0;
    for (size_t i = 1; i < w.text.size(); ++i) {
      char c = w.text[i];
      // Stopping once n has passed the size of the list keeps a long run of digits from
      // overflowing. With 3 literals the number 12 gets through the loop and is refused by the
      // test below.
      if (c < '0' || c > '9' || n > literals_.size()) return nullptr;
      n = n * 10 + size_t(c - '0');
    }
    return w.text.size() > 1 && n < literals_.size() ? &literals_[n] : nullptr;
  }

  // A literal that is a statement text (CALL, ONERROR, a GO name's value):
  // its words are checked as well, at the literal's line.
  void Nested(const Word& w, int depth) {
    const Literal* lit = LiteralOf(w);
    if (!lit || depth >= kNestedDepth) return;
    LinedText t;
    // The value is copied before the scan, which may add literals and so move the list that lit
    // points into.
    t.Append(lit->value, lit->line);
    for (Statement& s : scanner_.Scan(std::move(t))) {
      all_.push_back(std::move(s));
      Collect(all_.back(), depth + 1);
    }
  }

  // What a statement sets, and which of its words are not read as names.
  void Collect(const Statement& w, int depth) {
    // Keywords count wherever they stand in the statement, not just at its start, so a SET behind
    // a condition is seen as well.
    for (size_t i = 0; i < w.size(); ++i) {
      if (IsLiteral(w[i]) || !IsKeyword(w[i].text)) continue;
      const std::string& k = w[i].text;
      // The word n places behind the keyword, counted from 0, or null past the end of the
      // statement.
      auto arg = [&](size_t n) -> const Word* {
        return i + 1 + n < w.size() ? &w[i + 1 + n] : nullptr;
      };
      auto set = [&](const Word* a) {
        if (!a) return;
        if (IsName(*a)) set_.insert(a->text);
        if (!IsLiteral(*a) && IsKeyword(a->text))
          Report(a->line, k + " " + a->text + ": " + a->text +
                              " is a keyword, so it cannot be a variable name");
      };
      if (k == "SET" || k == "LET" || k == "INCR" || k == "DECR") {
        set(arg(0));
        // A name beginning with $$ can hold a statement text, so its literal is checked like the
        // one behind CALL.
        if (arg(0) && arg(1) && arg(0)->text.rfind("$$", 0) == 0) Nested(*arg(1), depth);
      } else if (k == "OPEN") {
        set(arg(1));
      } else if (k == "INPUT") {
        if (i + 1 < w.size()) {
          // The target is the last word, whatever stands between it and INPUT. FIELDS there is a
          // word of the statement and not a variable being set.
          const Word& target = w.back();
          if (target.text == "FIELDS")
            Exempt(target);
          else
            set(&target);
        }
      } else if (k == "READ") {
        // The first word that is no keyword is passed over and the others are set: READ 1 A B sets
        // A and B.
        bool number = true;
        for (size_t n = i + 1; n < w.size(); ++n) {
          if (IsKeyword(w[n].text) && !IsLiteral(w[n])) continue;
          if (!number) set(&w[n]);
          number = false;
        }
      } else if (k == "MAP") {
        if (const Word* record = arg(0); record && IsName(*record)) {
          set(record);
          // Fields are the fourth word behind MAP and every second one after it: in MAP R a b F1 c
          // F2 they are F1 and F2. They are known only together with their record, as R.F1.
          for (size_t n = 3; arg(n); n += 2) {
            maps_[record->text].insert(arg(n)->text);
            Exempt(*arg(n));
          }
        }
      } else if (k == "AUTOEDIT") {
        for (const char* name : {"PROPERTY", "CITYLINE", "ADDRESS", "NAME", "FORMAL", "INFORMAL"})
          set_.insert(name);
      } else if (k == "CLEAR") {
        for (size_t n = i + 1; n < w.size(); ++n) Exempt(w[n]);
      } else if (k == "GO" || k == "XMODEM") {
        if (arg(0)) Exempt(*arg(0));
      } else if (k == "GOTO" || k == "GOSUB") {
        // The target is exempted because ReportJump judges it; otherwise a wrong label would be
        // reported a second time as an unknown name.
        jumps_.push_back({k, arg(0) ? *arg(0) : Word{"", w[i].line}, !arg(0)});
        if (arg(0)) Exempt(*arg(0));
      } else if (k == "CALL") {
        if (arg(0) && IsLiteral(*arg(0))) {
          Nested(*arg(0), depth);
        } else if (arg(0) && IsName(*arg(0))) {
          jumps_.push_back({k, *arg(0)});
          Exempt(*arg(0));
        }
      } else if (k == "ONERROR" || k == "ONLOGOUT") {
        if (arg(0)) Nested(*arg(0), depth);
      } else if (k == "USE") {
        UseTable(arg(0));
      } else if (k == "LINE") {
        // The store is complete by now, so a line further down the program is found too.
        if (arg(0) && IsName(*arg(0)) && FirstLineBeginning(arg(0)->text)) Exempt(*arg(0));
      }
    }
  }

  void UseTable(const Word* name) {
    if (!name || !table_fields_) return;
    // Only a literal name can be looked up here; a table named through a variable is passed over
    // without a finding.
    const Literal* lit = LiteralOf(*name);
    if (!lit || lit->value.empty()) return;
    auto fields = table_fields_(lit->value);
    if (!fields) {
      Report(name->line, "USE " + Shown(lit->value) +
                             ": no such table beside the program, so its fields are not known");
      return;
    }
    // Upper-cased to match the words of the program. The fields count as known in the whole
    // program, also on lines before the USE.
    for (const std::string& f : *fields) fields_.insert(Upper(f));
  }

  // Neither order nor scope matters: one place that sets a name makes it known everywhere.
  bool Known(const std::string& name) const {
    return set_.count(name) || labels_.count(name) || procedures_.count(name) ||
           fields_.count(name) || name == "ERROR";
  }

  void ReportNames(const Statement& s) {
    for (const Word& w : s) {
      if (!IsName(w) || exempt_.count(&w) || Known(w.text)) continue;
      size_t dot = w.text.find('.');
      if (dot != std::string::npos) {
        // Split at the first point: A.B.C is the field B.C of record A.
        std::string record = w.text.substr(0, dot), field = w.text.substr(dot + 1);
        auto m = maps_.find(record);
        if (m != maps_.end() && m->second.count(field)) continue;
        // Digits on both sides, as in 1.5, are a decimal and not a field, so the advice differs.
        if (IsValue(record) && IsValue(field))
          Report(w.line, Shown(w.text) +
                             " reads as a record-map field (a word with \".\"): write decimals "
                             "as quoted literals, '" +
                             Shown(w.text) + "'");
        else
          Report(w.line, Shown(w.text) + ": no MAP of " + Shown(record) + " names the field " +
                             Shown(field));
        continue;
      }
      Report(w.line,
             Shown(w.text) + " is neither a keyword nor a name the program sets" + TabHint(w.text));
    }
  }

  // The first store line (from 1) whose beginning is `label` in any case,
  // as GOTO searches; 0 when none.
  size_t FirstLineBeginning(const std::string& label) const {
    // A prefix test on the stored text: LO finds a line that starts with LOOP, while a blank in
    // front of the label prevents the match. The label must come in upper case.
    for (size_t n = 0; n < store_.size(); ++n)
      if (Upper(store_[n].raw.substr(0, label.size())) == label) return n + 1;
    return 0;
  }

  void ReportJump(const Jump& j) {
    const Word& t = j.target;
    if (j.missing) {
      Report(t.line, j.keyword + " without a target");
      return;
    }
    if (j.keyword == "CALL") {
      if (!Known(t.text))
        Report(t.line, "CALL " + Shown(t.text) +
                           ": no procedure or name the program sets is called " + Shown(t.text));
      return;
    }
    std::string label = t.text;
    // Words were upper-cased by the scanner, but literals keep the case of the source.
    if (const Literal* lit = LiteralOf(t)) label = Upper(lit->value);
    if (IsKeyword(label) && !IsLiteral(t)) {
      Report(t.line, j.keyword + " " + label + ": " + label +
                         " is a keyword, so it cannot be a label (keywords are replaced "
                         "before the jump sees them)");
      for (const StoreLine& l : store_)
        if (!l.statements.empty() && !l.statements.front()->empty() &&
            l.statements.front()->front().text == label)
          Report(l.statements.front()->front().line,
                 label + " is a keyword: this line is a statement, not the label " + j.keyword +
                     " " + label + " looks for");
      return;
    }
    double number = NumericValue(label);
    if (number != 0) {
      long n = std::lround(number);
      if (n < 1 || size_t(n) > store_.size())
        Report(t.line, j.keyword + " " + std::to_string(n) + ": the program has lines 1 to " +
                           std::to_string(store_.size()));
      return;
    }
    size_t found = FirstLineBeginning(label);
    if (!found) {
      // An unquoted word the program sets may hold its target at run time, so nothing can be said
      // about it here.
      if (!IsLiteral(t) && set_.count(label)) return;  // a computed jump
      Report(t.line, j.keyword + " " + Shown(label) + ": no line begins with " + Shown(label));
      return;
    }
    const StoreLine& l = store_[found - 1];
    // The search takes the first line with that beginning: GOTO LO stops at a line labelled LOOP
    // even if LO follows later. The label is empty when the line has none, and that is reported as
    // well.
    if (l.label != label)
      Report(t.line, j.keyword + " " + Shown(label) + " lands on program line " +
                         std::to_string(found) + ", the first that begins with " + Shown(label) +
                         ", which is not the label " + Shown(label));
  }

  TableFields table_fields_;
  std::vector<Literal> literals_;
  std::vector<CheckFinding> findings_;
  Scanner scanner_;
  std::vector<StoreLine> store_;
  // Every statement checked, in a list whose elements do not move, so that
  // exempted words are known by address.
  std::deque<Statement> all_;
  // Addresses of words inside all_, so its statements must not be changed once they are stored.
  std::set<const Word*> exempt_;
  std::set<std::string> set_, labels_, procedures_, fields_;
  std::map<std::string, std::set<std::string>> maps_;
  std::vector<Jump> jumps_;
};

}  // namespace

std::vector<CheckFinding> CheckSource(const std::vector<std::string>& source,
                                      const TableFields& table_fields) {
  return Checker(source, table_fields).Run();
}

}  // namespace vortan

// The command.

namespace vortan {

namespace {

// A table's field names from its header; empty when the header is short.
std::vector<std::string> HeaderFields(File& table) {
  std::vector<std::string> fields;
  std::string header = table.ReadAt(0, 32);
  // An empty list makes the table count as found, with no fields to offer.
  if (header.size() < 32) return fields;
  int length = GetUint16(header.data() + 8);
  // Descriptors of 32 bytes follow the 32-byte header. A header length of 97 allows the offsets 32
  // and 64, so two fields; the last byte is the terminator.
  for (int at = 32; at + 32 <= length; at += 32) {
    std::string d = table.ReadAt(at, 32);
    if (d.size() < 32 || d[0] == '\r') break;  // the header's terminator
    std::string name = d.substr(0, 11);
    // The name is padded with zero bytes; one that fills all 11 has none and is kept whole.
    name = name.substr(0, name.find('\0'));
    if (!name.empty()) fields.push_back(name);
  }
  return fields;
}

// Tables beside the program: its directory is drive C: for the lookup, so
// names match as the host matches them. Only plain names are looked up.
TableFields TablesBeside(const std::string& program_path) {
  size_t slash = program_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : program_path.substr(0, slash + 1);
  // The directory is captured by value because the function outlives this call.
  return [dir](const std::string& given) -> std::optional<std::vector<std::string>> {
    // An empty list and not nullopt, so that UseTable does not report a table that was not looked
    // for.
    if (given.find_first_of(":\\/") != std::string::npos) return std::vector<std::string>();
    std::string name = given.find('.') == std::string::npos ? given + ".DBF" : given;
    try {
      DriveMap drives(dir, [](const std::string&) { return std::string(); });
      ResolvedPath p = drives.Resolve(name);
      if (!p.exists) return std::nullopt;
      auto table = File::Open(p.host, FileMode::kBinary);
      return HeaderFields(*table);
    } catch (const RunError&) {
      return std::nullopt;
    }
  };
}

bool ReadSource(const std::string& path, std::vector<std::string>& lines, std::string& why) {
  try {
    auto file = File::Open(path, FileMode::kInput);
    while (!file->AtEnd()) lines.push_back(file->ReadLine());
  } catch (const RunError& e) {
    why = "cannot read " + path + " (error " + std::to_string(e.code) + ")";
    return false;
  }
  // Tested on the first line only; an empty file passes as a source without lines.
  if (!lines.empty() && lines[0].compare(0, 3, "VTN") == 0) {
    why = path + " is a tokenized program: check its source";
    return false;
  }
  return true;
}

}  // namespace

bool RunCheckOption(int argc, char** argv, int& status) {
  // The option must be the first argument. On false the status is left untouched.
  if (argc < 2 || std::string_view(argv[1]) != "--check") return false;
  status = 0;
  if (argc < 3) {
    OperatorMessage("vortan: --check needs a program file (vortan --check MAIN.PRO)");
    status = 2;
    return true;
  }
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::vector<std::string> lines;
    std::string why;
    if (!ReadSource(path, lines, why)) {
      OperatorMessage("vortan: " + why);
      // Overrides a 1 from an earlier file, and the remaining files are still checked.
      status = 2;
      continue;
    }
    std::vector<CheckFinding> findings = CheckSource(lines, TablesBeside(path));
    std::string out;
    for (const CheckFinding& f : findings)
      out += path + ":" + std::to_string(f.line) + ": " + f.message + "\n";
    if (findings.empty()) out = path + ": no problems found\n";
    WriteStandardOutput(out);
    // Raises 0 only, so a 2 from another file survives whatever the order of the arguments.
    if (!findings.empty() && status == 0) status = 1;
  }
  return true;
}

}  // namespace vortan
