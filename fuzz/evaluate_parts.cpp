// Fuzz target: an expression given in parts, as CALC gathers them, must
// give the same verdict by the common-shape road as by the text evaluator
// on the joined parts, and the common-shape road must decline, raising
// nothing, wherever the evaluator raises an error. The same parts, as
// variables, go through the CALC statement itself: its result or error and
// the text it keeps for CRC are the evaluator's on the parts it takes.
//
// Input: parts separated by '|'. A part beginning with '#' stands for a
// computed number (the digits after it, a leading '-' negative, a '.'
// halving it), so pending numbers are mixed with texts as in a script.
#include <stdint.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/Host.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "text/CharSet.h"
#include "text/Evaluator.h"
#include "text/Number.h"
#include "text/Value.h"

namespace {

vortan::Value PartOf(const std::string& text) {
  if (text.empty() || text[0] != '#') return vortan::Value(text);
  double n = 0;
  bool negative = false, half = false;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '-') negative = true;
    if (c == '.') half = true;
    if (c >= '0' && c <= '9' && n < 1e18) n = n * 10 + (c - '0');
  }
  if (half) n /= 2;
  return vortan::Value::Number(negative ? -n : n, text.size() % 2 ? 7 : 15);
}

constexpr vortan::CharSet kExpressionChars("01234567890 .+-/\\*^()><=");

// The parts as variables P0, P1, ... in "SET R CALC P0 P1 ...".
void ThroughTheStatement(const std::vector<vortan::Value>& parts) {
  static vortan::test::TestHost* t = new vortan::test::TestHost();
  std::string statement = "SET R CALC";
  std::string joined;
  bool taken = true;  // CALC takes parts up to the first that is no arithmetic
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string name = "P" + std::to_string(k);
    t->host().variables.Set(name, parts[k]);
    statement += " " + name;
    std::string text;
    parts[k].AppendText(text);
    // A procedure body runs and an "&" joins when fetched: not arithmetic.
    if (text == "&" || (!text.empty() && text[0] == '\x02')) return;
    if (taken && !kExpressionChars.HoldsAll(text)) taken = false;
    if (taken) joined += text.empty() ? "0" : text;
  }
  std::string expected;
  try {
    expected = vortan::NumberText(vortan::Evaluate(joined));
  } catch (const vortan::RunError& e) {
    expected = "error " + std::to_string(e.code);
  }
  t->host().variables.Set("R", vortan::Value("none"));
  int error = t->RunError(statement);
  std::string got = error ? "error " + std::to_string(error) : t->Variable("R");
  if (got != expected || t->host().at.expression_text != joined) {
    std::fprintf(stderr, "CALC gave %s with [%s], evaluator %s on [%s]\n", got.c_str(),
                 std::string(t->host().at.expression_text).c_str(), expected.c_str(),
                 joined.c_str());
    abort();
  }
  t->host().variables.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<vortan::Value> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = input.find('|', start);
    parts.push_back(PartOf(input.substr(start, bar - start)));
    if (bar == std::string::npos || parts.size() > 80) break;
    start = bar + 1;
  }
  ThroughTheStatement(parts);
  // Asked before and after the texts are made: a pending number's shape
  // must not depend on it.
  double by_parts = 0;
  bool fast = vortan::EvaluateParts(parts.data(), parts.size(), by_parts);
  std::string joined;
  for (const vortan::Value& p : parts) joined += p.text();
  double again = 0;
  bool fast_again = vortan::EvaluateParts(parts.data(), parts.size(), again);
  if (fast != fast_again || (fast && vortan::NumberText(by_parts) != vortan::NumberText(again)))
    abort();
  std::string by_text;
  try {
    by_text = vortan::NumberText(vortan::Evaluate(joined));
  } catch (const vortan::RunError& e) {
    if (fast) {
      std::fprintf(stderr, "parts gave %s, evaluator raised %d on [%s]\n",
                   vortan::NumberText(by_parts).c_str(), e.code, joined.c_str());
      abort();
    }
    return 0;
  }
  if (fast && vortan::NumberText(by_parts) != by_text) {
    std::fprintf(stderr, "parts gave %s, evaluator %s on [%s]\n",
                 vortan::NumberText(by_parts).c_str(), by_text.c_str(), joined.c_str());
    abort();
  }
  return 0;
}
