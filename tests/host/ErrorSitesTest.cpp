// Every place that raises a run-time error names itself with a site number,
// shown after " -pgm-ctr" in the error report; two places sharing a number
// make a report point at the wrong one. The sources are read as a compiler
// would see the calls: a site is an argument of RaiseError, ThrowSystemError,
// a RunError{} or any helper taking `int site`, written as a number or a
// file's constant plus a number. A site the scan cannot read fails the
// test, so a new way of writing one cannot hide a duplicate.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vortan {
namespace {

// Finds run-time error sites in C++ text and reports numbers used in more than one place. Lex
// turns a file into tokens, Read collects from them the file's integer constants and the functions
// with an `int site` parameter, and ScanSource then looks at the calls of those functions and
// files each site number with its place. ScanSources reads all files before it scans the first,
// because functions declared in headers count in every file. The result is a Scan, which the tests
// turn into text and compare with an empty string or a known list.
struct Token {
  enum Kind { kName, kNumber, kPunct } kind;
  std::string text;
  int line;
};

// Names, numbers and punctuation; comments, string and character literals
// and preprocessor lines are dropped.
std::vector<Token> Lex(const std::string& s) {
  std::vector<Token> out;
  int line = 1;
  // Stays true through leading blanks, so an indented # still starts a directive while a # later
  // in the line does not.
  bool line_start = true;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      line_start = true;
      ++i;
      continue;
    }
    if (std::isspace((unsigned char)c)) {
      ++i;
      continue;
    }
    if (line_start && c == '#') {
      while (i < s.size() && s[i] != '\n') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
      continue;
    }
    line_start = false;
    if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    // Newlines inside the comment are counted, or the places reported further down would be wrong.
    // An unterminated comment runs to the end of the text.
    if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? s.size() : end + 2;
      for (; i < end; ++i)
        if (s[i] == '\n') ++line;
      continue;
    }
    // This must come before names are read, or the R would become a name and the rest an ordinary
    // string. The closing mark includes the delimiter: R"x(...)x" ends at )x" and not at the first
    // quote.
    if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
      size_t open = s.find('(', i);
      std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      size_t end = s.find(close, open);
      end = end == std::string::npos ? s.size() : end + close.size();
      for (; i < end; ++i)
        if (s[i] == '\n') ++line;
      continue;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      ++i;
      continue;
    }
    size_t j = i;
    if (std::isalpha((unsigned char)c) || c == '_') {
      while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '_')) ++j;
      out.push_back({Token::kName, s.substr(i, j - i), line});
    } else if (std::isdigit((unsigned char)c)) {
      while (j < s.size() && (std::isalnum((unsigned char)s[j]) || s[j] == '.')) ++j;
      // Letters and dots belong to the number, so 0x1F and 1.5f are one token each.
      out.push_back({Token::kNumber, s.substr(i, j - i), line});
    } else {
      // Only these two pairs stay whole; ScanSource recognises a member access by the token ->,
      // while << comes out as two tokens.
      j = i + ((s.compare(i, 2, "->") == 0 || s.compare(i, 2, "::") == 0) ? 2 : 1);
      out.push_back({Token::kPunct, s.substr(i, j - i), line});
    }
    i = j;
  }
  return out;
}

using Tokens = std::vector<Token>;

// The index just past the bracket that closes the one at `open`.
size_t Closing(const Tokens& t, size_t open) {
  // One counter serves all three bracket kinds, which relies on balanced source text; an unclosed
  // bracket gives the end of the tokens.
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    const std::string& p = t[i].text;
    if (t[i].kind != Token::kPunct) continue;
    if (p == "(" || p == "[" || p == "{") ++depth;
    if (p == ")" || p == "]" || p == "}")
      if (--depth == 0) return i + 1;
  }
  return t.size();
}

// The arguments between the bracket at `open` and its partner.
std::vector<Tokens> Arguments(const Tokens& t, size_t open) {
  std::vector<Tokens> args(1);
  size_t end = Closing(t, open) - 1;
  for (size_t i = open + 1; i < end; ++i) {
    const std::string& p = t[i].text;
    // A nested bracket is copied whole, so its commas do not split: `code > 1 ? f(1, 2) : 3, kSite
    // + 2` gives two arguments, not three.
    if (t[i].kind == Token::kPunct && (p == "(" || p == "[" || p == "{")) {
      size_t close = Closing(t, i);
      args.back().insert(args.back().end(), t.begin() + long(i), t.begin() + long(close));
      i = close - 1;
    } else if (t[i].kind == Token::kPunct && p == ",") {
      args.emplace_back();
    } else {
      args.back().push_back(t[i]);
    }
  }
  // Empty brackets mean no argument, not one empty argument.
  if (args.size() == 1 && args[0].empty()) args.clear();
  return args;
}

// Tells a parameter list from a call. Tokens after the name are allowed, so a default value does
// not hide the parameter.
bool IsSiteParameter(const Tokens& arg) {
  return arg.size() >= 2 && arg[0].text == "int" && arg[1].text == "site";
}

struct SiteFunction {
  size_t argument;
  int offset = 0;  // a helper that raises `kSite + site` adds its file's base
};

struct Source {
  std::string name;
  Tokens tokens;
  std::map<std::string, long> constants;          // constexpr int NAME = N;
  std::map<std::string, SiteFunction> functions;  // declared here with `int site`
};

// Constants are collected in a pass of their own because the second pass needs them for a helper's
// offset, wherever in the file they stand.
Source Read(std::string name, const std::string& text) {
  Source s{std::move(name), Lex(text), {}, {}};
  const Tokens& t = s.tokens;
  for (size_t i = 0; i + 5 < t.size(); ++i) {
    // Only a plain number followed by the semicolon counts; a computed constant is not recorded.
    // Base 0 lets stol read hexadecimal too.
    if ((t[i].text == "constexpr" || t[i].text == "const") && t[i + 1].text == "int" &&
        t[i + 2].kind == Token::kName && t[i + 3].text == "=" && t[i + 4].kind == Token::kNumber &&
        t[i + 5].text == ";")
      s.constants[t[i + 2].text] = std::stol(t[i + 4].text, nullptr, 0);
  }
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::kName || t[i + 1].text != "(") continue;
    std::vector<Tokens> args = Arguments(t, i + 1);
    for (size_t a = 0; a < args.size(); ++a) {
      if (!IsSiteParameter(args[a])) continue;
      SiteFunction f{a};
      size_t body = Closing(t, i + 1);
      while (body < t.size() && t[body].kind == Token::kName) ++body;  // const, override
      // Only a definition shows whether the base is added. In Damaged, `kSite + site` with kSite
      // at 700 gives the offset 700.
      if (body < t.size() && t[body].text == "{") {
        size_t end = Closing(t, body);
        for (size_t k = body; k + 2 < end; ++k)
          if (s.constants.count(t[k].text) && t[k + 1].text == "+" && t[k + 2].text == "site")
            f.offset = int(s.constants[t[k].text]);
      }
      s.functions[t[i].text] = f;
    }
  }
  return s;
}

// A site that is only handed on goes into neither member.
struct Scan {
  std::map<long, std::vector<std::string>> sites;  // number: where
  std::vector<std::string> unreadable;
};

// The site an argument names; nullopt for a site handed on from elsewhere
// (`site`, `e.site`, `c.end_site`, `kSite + site`); `readable` false for
// anything else.
std::optional<long> SiteValue(const Source& s, const Tokens& arg, bool& readable) {
  readable = true;
  // Looks only at this file's constants, so files may each have a kSite of their own.
  auto constant = [&](const Token& tok) -> std::optional<long> {
    if (tok.kind == Token::kNumber) return std::stol(tok.text, nullptr, 0);
    auto it = s.constants.find(tok.text);
    if (it != s.constants.end()) return it->second;
    return std::nullopt;
  };
  const std::string& last = arg.empty() ? std::string() : arg.back().text;
  // The match is case-sensitive: first_site counts as handed on, kSite does not. A sum with a
  // number in it, such as 5 + site, fails the loop below and ends as unreadable.
  if (last.size() >= 4 && last.compare(last.size() - 4, 4, "site") == 0) {
    bool handed_on = true;
    for (size_t k = 0; k + 1 < arg.size(); ++k)
      handed_on = handed_on && (arg[k].kind == Token::kName || arg[k].text == "." ||
                                arg[k].text == "->" || arg[k].text == "+");
    if (handed_on) return std::nullopt;
  }
  if (arg.size() == 1) {
    if (auto v = constant(arg[0])) return v;
  }
  if (arg.size() == 3 && arg[1].text == "+") {
    auto a = constant(arg[0]);
    auto b = constant(arg[2]);
    if (a && b) return *a + *b;
  }
  readable = false;
  return std::nullopt;
}

// The file's own functions are looked up before the shared ones, so a local helper wins over one
// of the same name from a header.
void ScanSource(const Source& s, const std::map<std::string, SiteFunction>& shared, Scan& scan) {
  const Tokens& t = s.tokens;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::kName) continue;
    // The 7 in table.Split(7) is not taken as a site, since the member may belong to another class
    // that happens to share the name.
    if (i > 0 && (t[i - 1].text == "." || t[i - 1].text == "->")) continue;  // a member
    std::optional<SiteFunction> f;
    size_t open = i + 1;
    if (t[i].text == "RunError" && t[open].text == "{") {
      // RunError{code, site} carries its site second.
      f = SiteFunction{1};
    } else if (t[open].text == "(") {
      auto local = s.functions.find(t[i].text);
      auto global = shared.find(t[i].text);
      if (local != s.functions.end())
        f = local->second;
      else if (global != shared.end())
        f = global->second;
    }
    if (!f) continue;
    std::vector<Tokens> args = Arguments(t, open);
    if (f->argument >= args.size()) continue;  // another function of that name
    bool declaration = false;
    for (const Tokens& a : args) declaration = declaration || IsSiteParameter(a);
    if (declaration) continue;
    bool readable;
    std::optional<long> v = SiteValue(s, args[f->argument], readable);
    std::string where = s.name + ":" + std::to_string(t[i].line);
    if (!readable) {
      std::string text;
      for (const Token& tok : args[f->argument]) text += tok.text + " ";
      scan.unreadable.push_back(where + " " + text);
    } else if (v) {
      // A one-token argument gets the helper's base, so Damaged(5) is filed as 705; a sum such as
      // kSite + 4 is filed as it is.
      bool literal = args[f->argument].size() == 1;
      scan.sites[*v + (literal ? f->offset : 0)].push_back(where);
    }
  }
}

Scan ScanSources(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<Source> sources;
  std::map<std::string, SiteFunction> shared;  // from headers: seen by every file
  for (const auto& [name, text] : files) {
    sources.push_back(Read(name, text));
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0)
      for (const auto& f : sources.back().functions) shared.insert(f);
  }
  Scan scan;
  for (const Source& s : sources) ScanSource(s, shared, scan);
  return scan;
}

// Gives one line for each number used more than once, in ascending order, and an empty string when
// there is none.
std::string Duplicates(const Scan& scan) {
  std::string out;
  for (const auto& [site, places] : scan.sites) {
    if (places.size() < 2) continue;
    out += std::to_string(site) + ":";
    for (const std::string& p : places) out += " " + p;
    out += "\n";
  }
  return out;
}

TEST(ErrorSitesTest, ScanReadsEveryWayOfNamingASite) {
  const std::string header =
      "[[noreturn]] void RaiseError(int code, int site);\n"
      "[[noreturn]] void ThrowSystemError(int err, int site, int missing_code = 53);\n";
  const std::string file =
      "constexpr int kSite = 700;\n"
      "void Split(const std::string& a, int site) { if (a.empty()) RaiseError(5, site); }\n"
      "[[noreturn]] void Damaged(int site) { throw RunError{57, kSite + site}; }\n"
      "void F(int code) {\n"
      "  RaiseError(5, 11);  // RaiseError(5, 99) in a comment is no site\n"
      "  const char* s = \"RaiseError(5, 98)\";\n"
      "  RaiseError(code > 1 ? f(1, 2) : 3, kSite + 2);\n"
      "  ThrowSystemError(errno, 12, 76);\n"
      "  throw RunError{rest.empty() ? 68 : 76, kSite + 3};\n"
      "  Split(text, kSite + 4);\n"
      "  Damaged(5);\n"
      "  table.Split(7);\n"
      "  catch (const RunError& e) { HandleError(e.code, e.site); }\n"
      "  Split(record, call.first_site);\n"
      "  RaiseError(5, 11);\n"
      "  RaiseError(5, where);\n"
      "}\n";
  Scan scan = ScanSources({{"Errors.h", header}, {"F.cpp", file}});
  std::map<long, size_t> counts;
  for (const auto& [site, places] : scan.sites) counts[site] = places.size();
  // 99 and 98 stand in a comment and a string, and 7 in a member call, so they are missing here.
  // 702 to 704 come from sums with kSite, and 705 is Damaged's 5 plus 700.
  EXPECT_EQ(counts,
            (std::map<long, size_t>{{11, 2}, {12, 1}, {702, 1}, {703, 1}, {704, 1}, {705, 1}}));
  EXPECT_EQ(Duplicates(scan), "11: F.cpp:5 F.cpp:15\n");
  ASSERT_EQ(scan.unreadable.size(), 1u);
  EXPECT_EQ(scan.unreadable[0], "F.cpp:16 where ");
}

// Reads the sources from the tree at run time, so that tree must still be where the build found
// it.
TEST(ErrorSitesTest, EverySiteOfTheHostIsItsOwn) {
  std::vector<std::pair<std::string, std::string>> files;
  const std::filesystem::path root = VORTAN_SOURCE_DIR "/src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files.emplace_back(std::filesystem::relative(entry.path(), root).string(), text.str());
  }
  Scan scan = ScanSources(files);
  // The scan sees the host's sites at all (a broken scan finds no duplicates).
  EXPECT_GT(scan.sites.size(), 150u);
  EXPECT_EQ(Duplicates(scan), "");
  std::string unreadable;
  for (const std::string& u : scan.unreadable) unreadable += u + "\n";
  EXPECT_EQ(unreadable, "") << "write each site as a number or a file constant plus a number";
}

}  // namespace
}  // namespace vortan
