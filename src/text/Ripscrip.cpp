// The RIPscrip encoder. A template reads, after its command head: 1 to 4
// a whole-number argument as that many MegaNum digits ("3" is "0" and the
// two-digit form), "$" a text argument as given, "0" and "<>[]?" themselves,
// "_" lets the next other character through; any other character is
// nothing.
#include "text/Ripscrip.h"

#include <cmath>

#include "platform/Error.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// One digit, or nothing for a quotient past the digit set.
std::string Digit(int64_t value) {
  if (value >= 36) return {};
  return std::string(1, kDigits[size_t(value)]);
}

// The 32-bit argument of a four-digit field, rounded as whole numbers are.
int64_t LongArgument(std::string_view text) {
  double r = std::nearbyint(NumericValue(text));
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) RaiseError(6, 4501);
  return int64_t(r);
}

bool IsFieldCharacter(char c) {
  return (c >= '0' && c <= '4') || c == '$' || c == '<' || c == '>' || c == '[' || c == ']' ||
         c == '?' || c == '_';
}

}  // namespace

std::string MegaNum(int places, int64_t value) {
  if (value < 0) RaiseError(5, 4502);
  switch (places) {
    case 1:
      return value < 36 ? Digit(value) : "0";
    case 2:
      if (value < 36) return "0" + Digit(value);
      return Digit(value / 36) + Digit(value % 36);
    case 3:
      if (value < 36) return "00" + Digit(value);
      return "0" + MegaNum(2, value);
    default:
      return Digit(value / (36 * 36 * 36)) + Digit(value % (36 * 36 * 36) / 1296) +
             Digit(value % 1296 / 36) + Digit(value % 36);
  }
}

void EncodeRip(std::string_view command_template, const std::function<std::string()>& next_argument,
               const std::function<void(std::string_view)>& send) {
  if (command_template.empty()) return;
  send("!|");
  // A leading level digit makes the head two characters.
  size_t head = command_template[0] >= '1' && command_template[0] <= '9' ? 2 : 1;
  head = std::min(head, command_template.size());
  send(command_template.substr(0, head));
  bool literal_next = false;
  for (char c : command_template.substr(head)) {
    switch (c) {
      case '1':
      case '2':
      case '3':
        send(MegaNum(c - '0', WholeArgument(next_argument())));
        break;
      case '4':
        send(MegaNum(4, LongArgument(next_argument())));
        break;
      case '$':
        send(next_argument());
        break;
      case '_':
        literal_next = true;
        break;
      default:
        if (IsFieldCharacter(c)) {
          send(std::string_view(&c, 1));  // "0" and "<>[]?"
        } else if (literal_next) {
          send(std::string_view(&c, 1));
          literal_next = false;
        }
        break;
    }
  }
  send("\r");
}

}  // namespace vortan
