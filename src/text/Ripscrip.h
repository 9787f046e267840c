// RIPscrip command lines: MegaNum digits and the encoder that turns a
// command's template and its arguments into the line a RIPscrip terminal
// draws from. Sending is the caller's; this file knows no port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vortan {

// `places` (1 to 4) MegaNum digits of `value`, base 36, most significant
// first, in the host's own short forms: a two-digit field from 1296 up is a
// single character, a one-digit field of 36 or more is "0". A negative
// value raises 5.
std::string MegaNum(int places, int64_t value);

// Encodes one command as `SendRip` does: "!|", the command head, each
// template character in turn, then CR. Each part goes to `send` as soon as
// it is made, so an argument that raises leaves what came before it sent.
// `next_argument` gives the statement's arguments in order.
void EncodeRip(std::string_view command_template, const std::function<std::string()>& next_argument,
               const std::function<void(std::string_view)>& send);

}  // namespace vortan
