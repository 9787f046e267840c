// At-function expansion: each "@name(arguments)" present in a text when the
// expansion starts is replaced by its result, from the last "@" to the
// first, so an inner at-function is expanded before the one whose argument
// list holds it. Expanding the tail after the first "@" and then the first
// "@" itself is the same as the loop below over the "@" positions taken at
// the start: every step rewrites only the text at and after its own "@",
// so the positions before it never move, and no stack depth grows with
// the number of "@".
#include "text/AtFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "host/Host.h"
#include "host/SessionLimits.h"
#include "interp/FileStatements.h"
#include "interp/Interpreter.h"
#include "platform/Clock.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "term/Keys.h"
#include "text/Crc16.h"
#include "text/Evaluator.h"
#include "text/Number.h"
#include "text/StringFunctions.h"
#include "text/TextMarks.h"
#include "text/Using.h"

namespace vortan {

namespace {

// Error sites 4200-4299.
constexpr int kSite = 4200;

// The TTY-mode substitute for cursor control.
constexpr const char* kLineBreak = "\r\n";
constexpr const char* kEsc = "\x1b";

// Longest name in the table; a longer name part matches nothing and is not
// even upper-cased.
constexpr size_t kLongestName = 7;

// The two arguments of a two-argument function: before and after the
// first comma. No comma is error 5.
void SplitTwo(const std::string& args, std::string& a, std::string& b, int site) {
  size_t comma = args.find(',');
  if (comma == std::string::npos) RaiseError(5, site);
  a = args.substr(0, comma);
  b = args.substr(comma + 1);
}

std::string Count(double value) {
  return InsertedNumberText(value, 15);
}

bool TtyMode(const Host& host) {
  return host.output.terminal_mode != 0;
}

std::string CursorControl(Host& host, const std::string& sequence) {
  return TtyMode(host) ? std::string(kLineBreak) : std::string(kEsc) + sequence;
}

std::string Truth(bool value) {
  return value ? "1" : "0";
}

// --- The functions, in the order of the table -----------------------------

std::string AtOr(Host&, const std::string& args) {
  std::string a, b;
  SplitTwo(args, a, b, kSite + 10);
  return Truth((WholeArgument(a) | WholeArgument(b)) != 0);
}

std::string AtAnd(Host&, const std::string& args) {
  std::string a, b;
  SplitTwo(args, a, b, kSite + 11);
  return Truth((WholeArgument(a) & WholeArgument(b)) != 0);
}

std::string AtNot(Host&, const std::string& args) {
  return Truth(NumericValue(args) <= 0);
}

std::string AtLookup(Host& host, const std::string& args) {
  std::string file, key, line;
  SplitTwo(args, file, key, kSite + 12);
  if (LookupLine(host, file, key, line)) return line;
  return args + "?";
}

std::string AtCwait(Host& host, const std::string&) {
  WaitKey(host);
  return {};
}

std::string AtUsing(Host&, const std::string& args) {
  std::string picture, x;
  SplitTwo(args, picture, x, kSite + 13);
  return FormatUsing(picture, NumericValue(x));
}

std::string AtFix(Host&, const std::string& args) {
  std::string text, n_text;
  SplitTwo(args, text, n_text, kSite + 14);
  FixWidth(text, WholeArgument(n_text), kSite + 15);
  return text;
}

std::string AtLogout(Host& host, const std::string&) {
  ExecuteStatement(host, "LOGOUT");
  return {};
}

std::string AtInput(Host& host, const std::string& args) {
  int n = WholeArgument(args);
  if (n < 0) RaiseError(5, kSite + 16);
  std::string line = ReadLine(host);
  if (n > 0 && size_t(n) < line.size()) line.resize(size_t(n));
  return line;
}

std::string AtFound(Host& host, const std::string&) {
  return Truth(host.database.found);
}

std::string AtParm(Host& host, const std::string&) {
  return host.session_state.port_open_string;
}

std::string AtPort(Host& host, const std::string&) {
  return Count(host.session_state.port_number);
}

std::string AtCrc(Host&, const std::string& args) {
  return CrcText(args);
}

std::string AtExist(Host& host, const std::string& args) {
  return Truth(FileSpecExists(host, args));
}

std::string AtInkey(Host& host, const std::string&) {
  return ReadKey(host);
}

std::string AtLen(Host&, const std::string& args) {
  return Count(double(args.size()));
}

std::string AtMid(Host&, const std::string& args) {
  std::string text, start_text;
  SplitTwo(args, text, start_text, kSite + 17);
  int start = WholeArgument(start_text);
  // As BASIC's MID$, a start before the first character is refused.
  if (start < 1) RaiseError(5, kSite + 18);
  if (size_t(start) > text.size()) return {};
  return text.substr(size_t(start) - 1);
}

std::string AtUpper(Host&, const std::string& args) {
  return UpperText(args);
}
std::string AtLower(Host&, const std::string& args) {
  return LowerText(args);
}

std::string AtInstr(Host&, const std::string& args) {
  std::string text, find;
  SplitTwo(args, text, find, kSite + 19);
  if (text.empty()) return "0";
  size_t at = text.find(find);
  return at == std::string::npos ? "0" : Count(double(at + 1));
}

std::string AtLeft(Host&, const std::string& args) {
  std::string text, n_text;
  SplitTwo(args, text, n_text, kSite + 20);
  CutToLeft(text, WholeArgument(n_text), kSite + 21);
  return text;
}

std::string AtRight(Host&, const std::string& args) {
  std::string text, n_text;
  SplitTwo(args, text, n_text, kSite + 22);
  CutToRight(text, WholeArgument(n_text), kSite + 23);
  return text;
}

std::string AtChr(Host&, const std::string& args) {
  return CharacterText(WholeArgument(args), kSite + 24);
}

std::string AtAsc(Host&, const std::string& args) {
  size_t first = args.find_first_not_of(' ');
  if (first == std::string::npos) return " 0";
  return NumberText(double(static_cast<unsigned char>(args[first])), 7);
}

// The same reading as the ENVIRON statement, SETENV's changes included.
std::string AtEnviron(Host& host, const std::string& args) {
  return EnvironmentValue(host, args);
}

std::string AtDup(Host&, const std::string& args) {
  size_t comma = args.find(',');
  int n = WholeArgument(comma == std::string::npos ? std::string_view(args)
                                                   : std::string_view(args).substr(comma + 1));
  if (n < 0) RaiseError(5, kSite + 25);
  if (n == 0 || args.empty()) return {};
  return std::string(size_t(n), args[0]);
}

std::string AtRtrim(Host&, const std::string& args) {
  return std::string(TrimTrailingBlanks(args));
}

std::string AtLtrim(Host&, const std::string& args) {
  return std::string(TrimLeadingBlanks(args));
}

std::string AtCalc(Host&, const std::string& args) {
  return Count(Evaluate(args));
}

std::string AtGetfile(Host& host, const std::string& args) {
  ResolvedPath path = host.drives.ResolveForFile(args);
  if (!path.exists) {
    File::Open(path.host, FileMode::kOutput);  // left behind, empty
    return {};
  }
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kInput);
  int64_t length = file->Length();
  if (length > 32767) RaiseError(6, kSite + 27);
  return file->ReadAt(0, size_t(length));
}

std::string AtVal(Host&, const std::string& args) {
  return Count(NumericValue(args));
}

std::string AtEof(Host& host, const std::string& args) {
  int number = WholeArgument(args);
  if (number < 1 || number > FileTable::kMaxNumber) RaiseError(52, kSite + 28);
  File& file = host.files.Require(number);
  if (file.mode() != FileMode::kInput) RaiseError(54, kSite + 29);
  return Truth(file.AtEnd());
}

std::string AtCount(Host& host, const std::string&) {
  return Count(double(host.database.record_count));
}

std::string AtRecnum(Host& host, const std::string&) {
  return Count(double(host.database.record_number));
}

std::string AtLocate(Host& host, const std::string& args) {
  std::string row, column;
  SplitTwo(args, row, column, kSite + 30);
  return CursorControl(host, "[" + row + ";" + column + "f");
}

std::string AtSgr(Host& host, const std::string& args) {
  return TtyMode(host) ? std::string() : std::string(kEsc) + "[" + args + "m";
}

std::string AtCls(Host& host, const std::string&) {
  return TtyMode(host) ? std::string(kLineBreak) : std::string(kEsc) + "[2J" + kEsc + "[;f";
}

std::string AtTimeout(Host& host, const std::string&) {
  return Count(MinutesLeft(host));
}

std::string AtGlobal(Host& host, const std::string& args) {
  int n = WholeArgument(args);
  if (n < 0 || n > SessionTexts::kMax) RaiseError(9, kSite + 31);
  return host.session.entries[size_t(n)];
}

std::string AtCuu(Host& host, const std::string& args) {
  return CursorControl(host, "[" + args + "A");
}
std::string AtCud(Host& host, const std::string& args) {
  return CursorControl(host, "[" + args + "B");
}
std::string AtCuf(Host& host, const std::string& args) {
  return CursorControl(host, "[" + args + "C");
}
std::string AtCub(Host& host, const std::string& args) {
  return CursorControl(host, "[" + args + "D");
}
std::string AtScp(Host& host, const std::string&) {
  return CursorControl(host, "[s");
}
std::string AtRcp(Host& host, const std::string&) {
  return CursorControl(host, "[u");
}
std::string AtEol(Host& host, const std::string&) {
  return CursorControl(host, "[0K");
}

std::string AtTime(Host& host, const std::string&) {
  return TimeText(host);
}
std::string AtDate(Host& host, const std::string&) {
  return DateText(host);
}

std::string AtGod(Host& host, const std::string&) {
  return Count(host.session_state.privilege_level);
}

std::string AtRnd(Host& host, const std::string& args) {
  // Re-seeded from the time of day in hundredths of a second, so two calls
  // in the same clock tick draw the same number.
  double now = host.clock.SecondsOfDay();
  std::mt19937_64 generator(uint64_t(std::llround(std::fabs(now) * 100)));
  double r = double(generator() >> 11) * 0x1.0p-53;  // [0, 1)
  double n = NumericValue(args);
  return Count(1 + std::floor((n - 1) * r));
}

std::string AtBaud(Host& host, const std::string&) {
  return host.session_state.current_speed;
}

std::string AtDos(Host& host, const std::string&) {
  return host.drives.CurrentDirectory();
}

using AtFunction = std::string (*)(Host&, const std::string&);

struct AtEntry {
  std::string_view name;
  AtFunction function;
};

// In the order in which names are tested; the first match wins.
constexpr AtEntry kAtFunctions[] = {
    {"OR", AtOr},           {"AND", AtAnd},         {"NOT", AtNot},       {"LOOKUP", AtLookup},
    {"CWAIT", AtCwait},     {"USING", AtUsing},     {"FIX", AtFix},       {"LOGOUT", AtLogout},
    {"INPUT", AtInput},     {"FOUND", AtFound},     {"PARM", AtParm},     {"PORT", AtPort},
    {"CRC", AtCrc},         {"EXIST", AtExist},     {"INKEY", AtInkey},   {"LEN", AtLen},
    {"MID", AtMid},         {"UPPER", AtUpper},     {"UCASE", AtUpper},   {"LOWER", AtLower},
    {"LCASE", AtLower},     {"INSTR", AtInstr},     {"SUBSTR", AtInstr},  {"LEFT", AtLeft},
    {"RIGHT", AtRight},     {"CHR", AtChr},         {"ASC", AtAsc},       {"ENVIRON", AtEnviron},
    {"DUP", AtDup},         {"RTRIM", AtRtrim},     {"LTRIM", AtLtrim},   {"CALC", AtCalc},
    {"GETFILE", AtGetfile}, {"VAL", AtVal},         {"EOF", AtEof},       {"COUNT", AtCount},
    {"RECNUM", AtRecnum},   {"RECNO", AtRecnum},    {"LOCATE", AtLocate}, {"SGR", AtSgr},
    {"CLS", AtCls},         {"TIMEOUT", AtTimeout}, {"GLOBAL", AtGlobal}, {"CUU", AtCuu},
    {"CUD", AtCud},         {"CUF", AtCuf},         {"CUB", AtCub},       {"SCP", AtScp},
    {"RCP", AtRcp},         {"EOL", AtEol},         {"TIME", AtTime},     {"DATE", AtDate},
    {"GOD", AtGod},         {"RND", AtRnd},         {"RANDOM", AtRnd},    {"BAUD", AtBaud},
    {"DOS", AtDos},
};

// The result of one at-function; an unknown name gives the empty text.
std::string Compute(Host& host, std::string_view raw_name, const std::string& args) {
  if (raw_name.size() > kLongestName) return {};
  std::string name = UpperText(raw_name);
  for (const AtEntry& entry : kAtFunctions)
    if (entry.name == name) return entry.function(host, args);
  return {};
}

}  // namespace

void ExpandAtFunctions(Host& host, std::string& text) {
  ExpandAtFunctions(host, text, std::string());
}

void ExpandAtFunctions(Host& host, std::string& text, std::string mask) {
  std::vector<size_t> positions;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
    if (MaskAt(mask, at) == kFreeByte) positions.push_back(at);
  // No "(" lies at or after this position: a text of many "@" and no
  // parenthesis is expanded in one pass, not one scan per "@".
  size_t no_paren_from = std::string::npos;
  for (size_t k = positions.size(); k-- > 0;) {
    size_t p = positions[k];
    size_t limit = std::min(no_paren_from, text.size());
    size_t q = std::string::npos;
    for (size_t i = p; i < limit; ++i)
      if (text[i] == '(') {
        q = i;
        break;
      }
    if (q == std::string::npos) {
      text[p] = ' ';  // name@site becomes name site
      no_paren_from = p;
      continue;
    }
    // A name a caller wrote is no at-function of the script's.
    if (AnyMarkedAs(mask, p + 1, q + 1, kCallerByte)) continue;
    size_t r = text.find(')', q);
    if (r == std::string::npos) RaiseError(5, kSite + 1);
    std::string args = text.substr(q + 1, r - q - 1);
    host.at.expression_text = args;
    std::string result = Compute(host, std::string_view(text).substr(p + 1, q - p - 1), args);
    // What a function makes of a caller's text is the caller's too.
    char kind = AnyMarkedAs(mask, q + 1, r, kCallerByte) ? kCallerByte : kFreeByte;
    ReplaceMaskBytes(mask, p, r - p + 1, result.size(), kind);
    text.replace(p, r - p + 1, result);
    if (no_paren_from != std::string::npos) {
      if (r + 1 >= no_paren_from) {
        size_t last = result.rfind('(');
        no_paren_from = p + (last == std::string::npos ? 0 : last + 1);
      } else {
        no_paren_from = no_paren_from + result.size() - (r - p + 1);
      }
    }
  }
}

std::string TimeText(Host& host) {
  long seconds = long(std::floor(host.clock.SecondsOfDay()));
  if (seconds < 0 || seconds >= 86400) seconds = 0;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return buf;
}

std::string DateText(Host& host) {
  CalendarDate d = host.clock.Today();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month, d.day, d.year);
  return buf;
}

bool LookupLine(Host& host, const std::string& file_name, const std::string& key,
                std::string& line) {
  ResolvedPath path = host.drives.Resolve(file_name);
  std::unique_ptr<File> file = File::Open(path.host, FileMode::kInput);  // 53 when missing
  std::string upper_key = UpperText(key);
  for (;;) {
    std::string candidate = file->ReadLine();  // 62 on an empty file
    if (candidate.size() >= upper_key.size() &&
        UpperText(std::string_view(candidate).substr(0, upper_key.size())) == upper_key) {
      line = std::move(candidate);
      return true;
    }
    if (file->AtEnd()) return false;
  }
}

bool FileSpecExists(Host& host, const std::string& pattern) {
  return !host.drives.MatchEntries(pattern).empty();
}

}  // namespace vortan
