// Generated programs over the statements that run straight from their
// cached words (counters, assignments, CALC, the text and truth
// statements, jumps, loops, procedures), each required to show under RUN
// and PRUN with direct forms what it shows without them. The seeds are
// fixed; VORTAN_RANDOM_PROGRAMS sets how many programs run and
// VORTAN_RANDOM_SEED the first seed, so a long run can try many more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/DbTestSupport.h"
#include "interp/DirectFormsCheck.h"
#include "interp/Keywords.h"

namespace vortan {
namespace {

using test::DirectFormRun;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORTAN_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORTAN_UNDER_SANITIZER 1
#endif

#ifdef VORTAN_UNDER_SANITIZER
constexpr long kDefaultPrograms = 60;
#else
constexpr long kDefaultPrograms = 600;
#endif

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  return std::strtol(text, nullptr, 10);
}

// A small generator of its own (splitmix64), so a seed makes the same
// program with every standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return size_t(Next() % n); }
  bool Percent(unsigned p) { return Next() % 100 < p; }
  template <size_t N>
  const char* Of(const char* const (&options)[N]) {
    return options[Below(N)];
  }

 private:
  uint64_t state_;
};

// Names the programs read and write: counters, texts, a number, an
// operator, record fields, a procedure body, a table field (A and CNT
// answer from the open table while it is open), caller text (X, Y), names
// no statement sets.
const char* const kReadNames[] = {"I", "J", "K",   "A",   "B",   "T",     "U",  "N",
                                  "O", "Q", "R.F", "R.G", "CNT", "ERROR", "X",  "Y",
                                  "Z", "P", "S",   "i",   "t",   "n",     "Bq", "R.H"};
const char* const kTargets[] = {"I",   "J",   "K", "A", "B", "T", "U",  "R.F",
                                "R.G", "CNT", "Z", "i", "X", "S", "R.H"};
const char* const kCounters[] = {"I", "J", "K", "i", "A", "T", "R.F", "CNT", "Z", "P", "X"};
const char* const kNumbers[] = {"0",   "1",    "2",     "3",    "5",          "7",     "10",
                                "255", "'-2'", "'2.5'", "'.5'", "'16777216'", "'1E3'", "' 4'"};
const char* const kTexts[] = {"'abc'", "'Hello World'", "'x'",     "''",         "' 5'",
                              "'&'",   "'+'",           "'<'",     "'@CHR(65)'", "'^Bb'",
                              "'a&b'", "'ELSE'",        "'endif'", "'LL'",       "'-'"};
const char* const kResults[] = {"LEN 12", "CALC 1 + 2", "LEFT T 3", "SAME 1 1", "NOT I"};
const char* const kOperators[] = {"+", "-", "*", "/", "<", ">", "=", "^", "O"};
const char* const kLabels[] = {"LABA", "Labb", "labc", "LaBd"};
const char* const kKeys[] = {"abc",   "12", "&",       "+",     "@CHR(66)", "^Bz",
                             "a & b", "",   "-3",      "GO GX", "P",        "7 * 2",
                             "ELSE",  "I",  "Hello W", "2.5",   "<"};

class ProgramMaker {
 public:
  explicit ProgramMaker(uint64_t seed) : r_(seed) {}

  DirectFormRun Make() {
    DirectFormRun run;
    run.step_limit = 250;
    run.repeat_limit = 2000;
    for (int k = 0; k < 14; ++k) run.keys += std::string(r_.Of(kKeys)) + "\r";
    run.files.push_back({"DB.DBF", test::MakeTable({{"A", 'C', 6, 0}, {"CNT", 'N', 4, 0}},
                                                   {"hello    7", "world   12"})});
    run.files.push_back({"S.PRO", Join(Lines(3 + r_.Below(4), false))});
    run.lines = Prologue();
    for (std::string& l : Lines(4 + r_.Below(10), true)) run.lines.push_back(std::move(l));
    return run;
  }

 private:
  static std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
  }

  // The names start out holding what the statements are to meet.
  std::vector<std::string> Prologue() {
    std::vector<std::string> p = {
        "SET I 0", "SET N 7", "SET T 'Hello World'",
        "SET O " + std::string(r_.Of({"'+'", "'*'", "'-'", "'<'", "'/'", "'='"})),
        // A SET's target fetch would join with an "&" below it: Q gets
        // the empty text, and an "&" reaches the list only as a result or
        // a quoted word.
        "SET Q '&'", "MAP R 10 5 F 5 G"};
    // A procedure body made at run time, under RUN as well as PRUN.
    p.push_back("SET S CHR 2 & '" + std::to_string(KeywordIndex("INCR")) + " J'");
    if (r_.Percent(60)) p.push_back("P PROC : PRINT 'proc' I : INCR K");
    if (r_.Percent(10)) p.push_back("CLEAR R");  // the record of R.F gone
    // Most programs go on after an error: the trap arms itself again.
    if (r_.Percent(70)) {
      p.push_back("SET H \"PRINT 'trapped' ERROR : ONERROR 'CALL H'\"");
      p.push_back("ONERROR 'CALL H'");
    }
    // Variables of the names the table's fields answer for while it is open.
    p.push_back("SET A '4' : SET CNT 'c'");
    if (r_.Percent(50)) p.push_back("INPUT X");  // caller text, marked
    p.push_back("SET $$GX$$ \"PRINT 'go' I\"");
    if (r_.Percent(30)) p.push_back("USE 'DB' : GET 1");
    return p;
  }

  std::vector<std::string> Lines(size_t count, bool main) {
    std::vector<std::string> lines;
    for (size_t k = 0; k < count; ++k) {
      std::string line;
      if (r_.Percent(30)) line = std::string(r_.Of(kLabels)) + (r_.Percent(40) ? "" : " ");
      if (line.empty() || line.back() == ' ') line += Line(main);
      lines.push_back(std::move(line));
    }
    // Every label a jump may name stands somewhere, most of the time.
    for (const char* label : kLabels)
      if (r_.Percent(70)) lines.push_back(std::string(label) + " " + Line(main));
    for (size_t k = 0; k < lines.size(); ++k)
      if (r_.Percent(8))
        lines.insert(lines.begin() + long(k), r_.Of({"ELSE", " endcase ", "ENDIF"}));
    if (r_.Percent(50)) lines.push_back("PRINT 'end' I J K A T");
    return lines;
  }

  std::string Line(bool main) {
    std::string line = Statement(main, 0);
    size_t more = r_.Below(4);
    for (size_t k = 0; k < more; ++k) {
      if (r_.Percent(25)) line += " : " + Leftover();
      line += " : " + Statement(main, 1);
    }
    return line;
  }

  // Pushes left for the statements written after it: an "&" left at the
  // top joins their next fetch with what lies below it.
  std::string Leftover() {
    if (r_.Percent(60))
      return r_.Of(
          {"LEFT '&x' 1 7", "RIGHT 'a&' 1 T", "CALL \"'&'\" 5", "MID '&&' 2 1 N", "LEFT '&&' 1"});
    return Value(1);
  }

  std::string Number() { return r_.Of(kNumbers); }

  // A CALC expression: parts and operators alternating, now and then a
  // group, an operator in a name, a division by zero.
  std::string Calc() {
    std::string e = "CALC " + Part();
    size_t parts = r_.Below(4);
    for (size_t k = 0; k < parts; ++k) {
      e += std::string(" ") + r_.Of(kOperators) + " ";
      e += r_.Percent(10) ? "0" : Part();
    }
    if (r_.Percent(10)) e = "CALC ( " + e.substr(5) + " ) * 2";
    return e;
  }
  std::string Part() {
    switch (r_.Below(4)) {
      case 0:
      case 1:
        return Number();
      default:
        return r_.Of(kReadNames);
    }
  }

  std::string Value(int depth) {
    size_t choice = r_.Below(depth > 2 ? 3 : 13);
    switch (choice) {
      case 0:
        return Number();
      case 1:
        return r_.Of(kTexts);
      case 2:
        return r_.Of(kReadNames);
      case 3:
        // Caller text joined with text the output path expands: the marks
        // must cover the caller's bytes alone.
        if (r_.Percent(30)) return std::string(r_.Of({"X", "Y", "A"})) + " & " + r_.Of(kTexts);
        return Value(depth + 1) + " & " + Value(depth + 1);
      case 4:
        return Calc();
      case 5:
        return std::string(r_.Percent(50) ? "LEFT " : "RIGHT ") + Value(depth + 1) + " " + Count();
      case 6:
        return std::string(r_.Percent(50) ? "MID " : "SUBSTR ") + Value(depth + 1) + " " + Count() +
               (r_.Percent(60) ? " " + Count() : "");
      case 7:
        return "INSTR " + Value(depth + 1) + " " + Value(depth + 1);
      case 8:
        return "LEN " + Value(depth + 1);
      case 9:
        return "SAME " + Value(depth + 1) + " " + Value(depth + 1);
      case 10:
        return "NOT " + Value(depth + 1);
      case 11:
        if (r_.Percent(30)) return r_.Of({"YES", "NO", "OFF", "TRUE", "FALSE"});
        if (r_.Percent(40))
          return "INSIDE " + Value(depth + 1) + " " + Value(depth + 1) + " " + Value(depth + 1);
        return "NEITHER " + Value(depth + 1) + " " + Value(depth + 1);
      default:
        return std::string(r_.Percent(50) ? "BOTH " : "EITHER ") + Value(depth + 1) + " " +
               Value(depth + 1);
    }
  }
  // A count for LEFT and friends: mostly small, sometimes a name or out of
  // range (an error).
  std::string Count() {
    if (r_.Percent(15)) return r_.Of(kReadNames);
    if (r_.Percent(5)) return "'-1'";
    return std::to_string(r_.Below(6));
  }

  std::string Condition() {
    switch (r_.Below(5)) {
      case 0:
        return "CALC I < " + std::to_string(r_.Below(8));
      case 1:
        return "SAME " + Value(2) + " " + Value(2);
      case 2:
        return Value(1);
      case 3:
        return "NOT " + Value(2);
      default:
        return r_.Of(kReadNames);
    }
  }

  std::string Simple(bool main, int depth) {
    switch (r_.Below(main ? 24 : 20)) {
      case 22:
      case 23:
        return Shown();
      case 0:
      case 1:
        return std::string(r_.Percent(70) ? "INCR " : "DECR ") + r_.Of(kCounters);
      case 2:
      case 3:
        return std::string(r_.Of({"SET ", "LET ", "SET "})) + r_.Of(kTargets) +
               (r_.Percent(15) ? " TO " : " ") + Value(0);
      case 4:
        // A SET whose target's word is whatever the name pushed last into
        // the slot a result now fills, or a SET whose value was pushed by
        // the statement written before it.
        if (r_.Percent(60)) return std::string("SET ") + r_.Of(kResults);
        return "SET " + std::string(r_.Of(kTargets));
      case 5:
      case 6:
      case 7: {
        // Words alone half the time, as most PRINTs are; now and then a
        // typed line read by an at-function, which may be a GO name.
        std::string p = "PRINT";
        size_t n = 1 + r_.Below(4);
        bool words = r_.Percent(50);
        for (size_t k = 0; k < n; ++k)
          p += " " + (r_.Percent(3) ? "'@INPUT()'" : words ? Value(3) : Value(0));
        return p;
      }
      case 8:
        return "GOTO " + std::string(r_.Of(kLabels));
      case 9:
        return "GOSUB " + std::string(r_.Of(kLabels));
      case 10:
        return r_.Percent(40) ? "RETURN" : "GOSUB " + std::string(r_.Of(kLabels));
      case 11:
        return "CALL " + std::string(r_.Of({"P", "S", "'PRINT I J'", "'INCR I'", "T", "''"}));
      case 12:
        return std::string(r_.Of({"ONERROR PRINT 'trapped' ERROR", "ONERROR GOTO LABA",
                                  "ONERROR OFF", "ONERROR INCR I"}));
      case 13:
        return depth < 2 ? Loop(main, depth) : "INCR I";
      case 14:
        return depth < 2 ? If(main, depth) : "PRINT I";
      case 15:
        return "INPUT " + std::string(r_.Of({"X", "Y", "A", "I"}));
      case 16:
        return std::string(
            r_.Of({"CLEAR I", "CLEAR J", "CLEAR Z", "MAP R 10 5 F 5 G", "CLEAR R", "SET A P"}));
      case 17:
        return Leftover();
      case 18:
        // Line skipping: a false CASE passes lines up to an ELSE or ENDCASE
        // line, which the generator writes now and then.
        if (r_.Percent(60)) return "CASE " + Condition();
        return std::string(r_.Percent(25) ? "TRON" : "TROFF");
      case 19:
        return std::string(r_.Of({"USE 'DB' : GET 2", "USE ''", "GET 1"}));
      case 20:
        return std::string(r_.Of({"RUN 'S'", "PRUN 'S'", "GOTO 2"}));
      default:
        return "GOTO " + std::to_string(1 + r_.Below(12));
    }
  }

  std::string Statement(bool main, int depth) { return Simple(main, depth); }

  // A statement, then what it left shown: a counter stepped and printed
  // beside text the output path expands (the caller's bytes of the old
  // value must not cover it), a result's slot assigned to.
  std::string Shown() {
    std::string c = r_.Of({"X", "Y", "A", "I", "T"});
    std::string step = std::string(r_.Percent(70) ? "INCR " : "DECR ") + c;
    switch (r_.Below(3)) {
      case 0:
        return step + " : PRINT " + c + " & " + r_.Of({"'^Bb'", "'@CHR(65)'", "'<T>'"});
      case 1:
        return step + " : SET " + r_.Of(kResults) + " : PRINT '[' " + c + " ']'";
      default:
        // An "&" left below by the statement before joins the next fetch.
        if (r_.Percent(50)) step = "SET " + c + " " + Value(3);
        return Leftover() + " : " + step + " : PRINT " + c;
    }
  }

  std::string Loop(bool main, int depth) {
    std::string body;
    size_t n = 1 + r_.Below(3);
    for (size_t k = 0; k < n; ++k) body += " : " + Simple(main, depth + 1);
    if (r_.Percent(60))
      return "SET K 0 : DO : INCR K" + body + " : " + (r_.Percent(50) ? "WHILE" : "UNTIL") +
             " CALC K < " + std::to_string(1 + r_.Below(4));
    return std::string("DO") + body + " : " + (r_.Percent(50) ? "WHILE " : "UNTIL ") + Condition();
  }

  std::string If(bool main, int depth) {
    std::string s = "IF " + Condition() + " : " + Simple(main, depth + 1);
    if (r_.Percent(40)) s += " : " + Simple(main, depth + 1);
    if (r_.Percent(50))
      s += std::string(r_.Percent(50) ? " : ELSE : " : " : ENDIF : ") + Simple(main, depth + 1);
    return s;
  }

  Random r_;
};

std::string Listing(const DirectFormRun& run) {
  std::string text;
  for (const std::string& l : run.lines) text += "  " + l + "\n";
  return text;
}

TEST(DirectFormsRandomTest, GeneratedProgramsRunAsThePushesAndHandlersDo) {
  long programs = FromEnvironment("VORTAN_RANDOM_PROGRAMS", kDefaultPrograms);
  long first = FromEnvironment("VORTAN_RANDOM_SEED", 1);
  for (long seed = first; seed < first + programs; ++seed) {
    DirectFormRun run = ProgramMaker(uint64_t(seed)).Make();
    for (bool precompile : {false, true}) {
      std::string generic = test::RunWithDirectForms(run, false, precompile);
      std::string direct = test::RunWithDirectForms(run, true, precompile);
      ASSERT_EQ(direct, generic) << "seed " << seed << (precompile ? " under PRUN" : " under RUN")
                                 << ":\n"
                                 << Listing(run);
    }
  }
}

}  // namespace
}  // namespace vortan
