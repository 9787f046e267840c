// CALC, EVAL, WHAT and DOES: the arguments that look like arithmetic are
// joined into one expression, evaluated, and the result pushed.
#include <string>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "text/Evaluator.h"
#include "text/Number.h"

namespace vortan {

namespace {

bool IsExpressionText(const std::string& s) {
  for (char c : s) {
    switch (c) {
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
      case ' ':
      case '.':
      case '+':
      case '-':
      case '/':
      case '\\':
      case '*':
      case '^':
      case '(':
      case ')':
      case '>':
      case '<':
      case '=':
        continue;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

void StatementCalc(Host& host) {
  std::string expression;
  for (;;) {
    std::string arg = FetchArgument(host);
    if (arg.empty()) arg = "0";
    if (!IsExpressionText(arg)) {
      PushArgument(host, std::move(arg));  // left for the rest of the line
      break;
    }
    expression += arg;
    if (!ArgumentsLeft(host)) break;
  }
  host.at.expression_text = expression;  // checksummed by CRC
  PushArgument(host, NumberText(Evaluate(expression), 15));
}

}  // namespace vortan
