// The multi-node chat: one slot record per chatter in the shared chat
// file, a poll of the others' records every 2 seconds, composing with its
// editing keys, and the slash commands.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vortan {

struct Host;

inline constexpr int kChatRecordLength = 768;
inline constexpr int kChatSlots = 6;
inline constexpr int kChatRecords = 7;  // the six slots and one that stays free
inline constexpr int kChatLines = 9;

struct ChatRecord {
  std::string marks;  // 20 bytes: digit k while slot k has not seen the message
  std::array<std::string, kChatLines> lines;  // 78 bytes each; "." when unused
  std::string time, date;                     // 10 bytes each
  std::string name;                           // 8 bytes; "NONE" marks a free slot
};

// One record of the chat file and back; a short record reads as if padded
// with blanks.
std::string EncodeChatRecord(const ChatRecord& record);
ChatRecord DecodeChatRecord(std::string_view bytes);
// A free slot's record: "NONE", no marks, every line ".".
ChatRecord FreeChatRecord();
bool IsFreeName(std::string_view name);

// CHAT: joins the chat as `name` and returns when the caller leaves it.
void RunChat(Host& host, const std::string& name);

}  // namespace vortan
