// The comment board: the comment file and its index in the mail directory,
// GETCOMM's reader with its replies and kills, and the nine-line comment
// editor behind EDITCOMM. Several nodes share both files; every append and
// every rewrite of an index entry happens under an fcntl record lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortan {

struct Host;

inline constexpr int kCommentRecordLength = 768;
inline constexpr int kCommentIndexLength = 24;
inline constexpr int kCommentLines = 9;

struct Comment {
  std::string to;                                // 20 bytes, blank-padded
  std::array<std::string, kCommentLines> lines;  // 78 bytes each
  std::string time, date;                        // 10 bytes each
  std::string from;                              // 8 bytes
};

// One record of the comment file and back; a short record reads as if
// padded with blanks.
std::string EncodeComment(const Comment& comment);
Comment DecodeComment(std::string_view record);

struct CommentIndexEntry {
  std::string to;            // 20 bytes; "KILLED" once killed
  int64_t record = 0;        // the comment's record number, from 1
  int64_t index_record = 0;  // this entry's own record number, from 1
};

std::string EncodeIndexEntry(const std::string& to, int64_t record);
// The entries of a whole index file whose To field contains `name` and is
// not all blanks, at most `limit` of them, in file order.
std::vector<CommentIndexEntry> MatchingEntries(std::string_view index, std::string_view name,
                                               size_t limit);

// Appends `comment` to the comment file and its entry to the index, each
// under a lock; returns the comment's record number.
int64_t SaveComment(Host& host, const Comment& comment);

// The comment editor: asks for up to nine lines, then offers save, abort or
// editing a line; a saved comment goes to `addressee`.
void EditComment(Host& host, const std::string& addressee);

}  // namespace vortan
