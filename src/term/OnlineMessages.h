// On-line messages between callers: the message file of a user, posting a
// message to it, and delivering the waiting ones to the caller on line.
// OLM posts and the line input delivers; a page from chat or the comment
// board is posted the same way.
#pragma once

#include <string>

namespace vortan {

struct Host;

// The DOS name of the on-line message file of `user`, or the empty text
// when the name could reach outside the on-line message directory (a
// separator, "..", a drive colon, a wild card, a control character) or is
// empty.
std::string OlmFileName(const Host& host, const std::string& user);

// Appends one message from the caller on line (session text 1) to the
// file of `user`. False, and nothing written, when `user` has no usable
// file name; raises 76 when the message directory is missing.
bool PostOnlineMessage(Host& host, const std::string& user, const std::string& text);

// `DeliverMessages`: shows and deletes the caller's waiting on-line
// messages; true when there were any. The line input and the light bar
// reach it through `InputState::deliver_messages`.
bool DeliverMessages(Host& host);

}  // namespace vortan
