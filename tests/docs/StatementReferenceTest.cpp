// The statement reference in docs/: it names every keyword of the table,
// and each of its examples checks clean and prints what the page says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../db/DbTestSupport.h"
#include "interp/Keywords.h"
#include "program/Checker.h"
#include "support/Fakes.h"

namespace vortan {
namespace {

// Both tests read the page afresh as raw bytes and hold it against the program: one looks up the
// keyword table in its text, the other runs its fenced blocks. Examples() cuts the page into
// source, keys and expected output. Each source passes through CheckSource and then a fresh
// TestHost, with Keys() preparing the input and Plain() reducing the output to comparable text. A
// page that cannot be opened gives an empty string, which the ASSERT at the head of each test
// stops on.
std::string Reference() {
  std::ifstream in(VORTAN_SOURCE_DIR "/docs/STATEMENTS.md", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(StatementReferenceTest, NamesEveryKeyword) {
  std::string doc = Reference();
  ASSERT_FALSE(doc.empty());
  // Keyword numbers start at 1, and 309 is included.
  for (int i = 1; i <= 309; ++i) {
    std::string name(Keyword(i).name);
    // The closing backquote must follow the name directly, so `RUN 'T'` does not count as an entry
    // for RUN.
    EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << name << " is not in the reference";
  }
}

struct Example {
  std::string source, keys, output;
  bool has_output = false;
};

// Fenced blocks: ```vortan, then optionally ```keys and ```output.
std::vector<Example> Examples(const std::string& doc) {
  std::vector<Example> out;
  std::stringstream ss(doc);
  std::string line, kind, body;
  bool in = false;
  while (std::getline(ss, line)) {
    // Only a fence with a word after it opens a block; once inside, only a bare fence closes it.
    if (!in && line.rfind("```", 0) == 0 && line.size() > 3) {
      in = true;
      kind = line.substr(3);
      body.clear();
    } else if (in && line == "```") {
      in = false;
      if (kind == "vortan") {
        out.push_back({body, "", "", false});
      } else if (!out.empty() && kind == "keys") {
        out.back().keys = body;
      } else if (!out.empty() && kind == "output") {
        out.back().output = body;
        // Kept apart from the text: an empty output block demands that nothing is shown, a missing
        // one leaves the output uncompared.
        out.back().has_output = true;
      }
    } else if (in) {
      body += line + "\n";
    }
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  return lines;
}

// "\r" in a keys block is Enter.
std::string Keys(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Line breaks in the block are layout, not keys: "Ann\r", a new line and "4" give Ann, Enter,
    // 4.
    if (text[i] == '\n') continue;
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'r') {
      out += '\r';
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// What a plain terminal shows: control sequences and CRs taken out.
std::string Plain(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
      // i stands on the final byte here and the loop's ++i passes it: for ESC[2J the scan stops at
      // J and all four bytes go.
      continue;
    }
    if (bytes[i] == '\r') continue;
    out += bytes[i];
  }
  return out;
}

TEST(StatementReferenceTest, ExamplesCheckCleanAndPrintWhatThePageSays) {
  std::vector<Example> examples = Examples(Reference());
  // Without a minimum, a page whose fences no longer parse would pass with nothing run.
  ASSERT_GE(examples.size(), 10u);
  for (const Example& e : examples) {
    // These columns must match the CUSTOMER.DBF written below, or check and run would see
    // different tables.
    auto findings = CheckSource(Lines(e.source), [](const std::string& table) {
      if (table == "CUSTOMER")
        return std::optional<std::vector<std::string>>({"NAME", "CITY", "BALANCE"});
      return std::optional<std::vector<std::string>>();
    });
    for (const CheckFinding& f : findings)
      ADD_FAILURE() << e.source << "line " << f.line << ": " << f.message;
    test::TestHost t;
    t.dir().Write(
        "CUSTOMER.DBF",
        test::MakeTable({{"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"BALANCE", 'N', 8, 2}},
                        {"SMITH               DENVER            12.50",
                         "JONES               BOSTON             3.00"}));
    auto run = t.RunProgram(Lines(e.source), Keys(e.keys));
    std::string shown = Plain(run.output);
    const std::string echo = "RUN 'T'\n";
    // Plain() has already dropped the CRs, so the echoed command ends in a bare newline.
    if (shown.rfind(echo, 0) == 0) shown.erase(0, echo.size());
    EXPECT_EQ(shown.find("!ERROR"), std::string::npos) << e.source << shown;
    if (e.has_output) {
      EXPECT_EQ(shown, e.output) << e.source;
    }
  }
}

}  // namespace
}  // namespace vortan
