// Framed windows, numbered menus and the light bar drawn from the item
// table, and the GO prompt that runs a named target from any input.
#pragma once

#include <string>

#include "term/MenuState.h"

namespace vortan {

struct Host;

// The light-bar colours used when session text 4 is empty.
inline constexpr const char* kDefaultMenuColours = "^C^w^B";

// `GoPrompt`: asks for a GO name and runs it. Leaves the GO-prompt flag set
// when a target ran and clears it otherwise.
void GoPrompt(Host& host);

// The statement a GO name runs: the value of "$$" + name + "$$", empty when
// the name has none (as any name with "." has).
std::string GoNameStatement(Host& host, const std::string& name);

}  // namespace vortan
