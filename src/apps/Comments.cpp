// The comment board: GETCOMM, EDITCOMM and the comment editor.
//
// Comment file: mail directory + "COMMENT.RAF", 768-byte records from 1
//
//   offset  length  field
//   0       20      To: user name, category, "SYSOP" or "EVERYONE"
//   20      9 x 78  message lines 1 to 9, blank-padded (unused: all blanks)
//   722     18      reserved, blanks
//   740     10      time written, hh:mm:ss
//   750     10      date written, mm-dd-yyyy
//   760     8       From: the writer's name, cut to 8 characters
//
// Comment index: mail directory + "COMMENT.IX", 24-byte records from 1
//
//   offset  length  field
//   0       20      To, as in the comment; "KILLED" once killed
//   20      4       the comment's record number, 32-bit little-endian
//
// Records are only appended; a kill rewrites the To field of one entry.
// An append takes its record number from the file's length while holding
// an exclusive lock on the whole file, so two nodes saving at once get two
// records. Comment numbers are read back as the 32 bits they are written
// in, so a board past 32767 comments still reads.
#include "apps/Comments.h"

#include <algorithm>
#include <cmath>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/ByteLayout.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/AtFunctions.h"
#include "text/Number.h"

namespace vortan {

// Error sites 7200-7299.

namespace {

constexpr int kToOffset = 0, kToWidth = 20;
constexpr int kLinesOffset = 20, kLineWidth = 78;
constexpr int kReservedOffset = 722, kReservedWidth = 18;
constexpr int kTimeOffset = 740, kDateOffset = 750, kStampWidth = 10;
constexpr int kFromOffset = 760, kFromWidth = 8;
constexpr int kIndexNumberOffset = 20;
constexpr size_t kMaxMatches = 99;

// The editor's automatic wrap: a blank typed past this many characters ends
// the line; editing a line again allows more.
constexpr size_t kWrapNew = 60, kWrapEdit = 75;
constexpr double kIdleNew = 300, kIdleEdit = 500;

std::string CommentPath(const Host& host) {
  return host.config.mail_directory + "COMMENT.RAF";
}
std::string IndexPath(const Host& host) {
  return host.config.mail_directory + "COMMENT.IX";
}

// The shared open of a board file: a missing one is created empty, a
// missing mail directory is 76.
std::unique_ptr<File> OpenShared(Host& host, const std::string& dos_path, int record_length) {
  ResolvedPath path = host.drives.ResolveForFile(dos_path);
  return File::Open(path.host, FileMode::kRandom, record_length);
}

void Print(Host& host, const MarkedText& text) {
  OutputText(host, text.text, text.marks);
  OutputText(host, "\r\n");
}

// Text read from a board file was written by some caller: it is shown as
// it is, never expanded.
TextMarks Caller(std::string_view text) {
  return TextMarks::Whole(text.size());
}

std::string CountText(size_t n) {
  return NumberText(double(n), 7);
}

std::string LeftTrimmed(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i);
}

bool Supervised(const Host& host) {
  return host.line.online != OnlineState::kClosed && host.session_state.direct_rate.empty();
}

// Waits for one key of the editor. A caller on line who types nothing for
// `idle_seconds`, or who is past the session deadline, hears a bell and
// gets the inactivity prompt; then the wait starts again.
std::string EditorKey(Host& host, double idle_seconds) {
  double deadline = host.clock.Monotonic() + idle_seconds;
  for (;;) {
    std::string key = ReadKey(host);
    if (!key.empty()) return key;
    if (!Supervised(host)) {
      WaitForInput(host, kNoDeadline);
      continue;
    }
    double now = host.clock.Monotonic();
    double session_left = host.session_state.deadline - host.clock.SecondsOfDay();
    if (now > deadline || session_left < 0) {
      ExecuteStatement(host, "PRINT '@CHR(7)'");
      if (host.input.session_check) {
        host.input.session_check(host);
      } else if (session_left < 0) {
        RaiseError(1, 7201);
      }
      deadline = host.clock.Monotonic() + idle_seconds;
      continue;
    }
    // A deadline beyond the day's end is never reached (SessionLimits).
    double wake = deadline;
    if (session_left < 86400) wake = std::min(wake, now + session_left + 0.001);
    WaitForInput(host, wake);
  }
}

// Reads one line of the editor into `line`; false when Esc ended the whole
// input. "++" anywhere in the line ends the call.
bool ReadEditorLine(Host& host, std::string& line, size_t wrap, double idle_seconds) {
  for (;;) {
    unsigned char c = static_cast<unsigned char>(EditorKey(host, idle_seconds)[0]);
    if (c == 27) return false;
    if (c == 13) {
      OutputText(host, "\r\n");
      return true;
    }
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        OutputText(host, "\b \b");
      }
      continue;
    }
    if (c < 32 || c > 127) continue;
    line.push_back(char(c));
    std::string echo(1, char(c));
    OutputText(host, echo, Caller(echo));
    if (line.find("++") != std::string::npos) RaiseError(1, 7202);
    if (c == ' ' && line.size() > wrap) {
      OutputText(host, "\r\n");
      return true;
    }
  }
}

void LinePrompt(Host& host, int n) {
  ExecuteStatement(host, "Prompt '^0^B^g" + std::to_string(n) + ": ^r'");
}

void ShowLine(Host& host, int n, const std::string& text) {
  Print(host, MarkedText().Add("^0^B^g" + std::to_string(n) + ": ^r").Add(text, Caller(text)));
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The comment's lines and stamps as the reader shows them.
void ShowComment(Host& host, const Comment& c, size_t current, size_t count,
                 const std::string& name, const TextMarks& name_marks) {
  ExecuteStatement(host, "COLOR 7,0:CLS");
  Print(host, MarkedText()
                  .Add("^0^gThere are^r" + CountText(count) + " ^gComment(s) posted for ^r")
                  .Add(name, name_marks));
  ExecuteStatement(host, "Print '^0'");
  ExecuteStatement(host, "Print '^cCOMMENT #^F" + CountText(current) + "^0'");
  ExecuteStatement(host, "Print");
  MarkedText head;
  head.Add("^B^cFrom ^b")
      .Add(c.from, Caller(c.from))
      .Add("^cTo ^b")
      .Add(c.to, Caller(c.to))
      .Add(" ^cTime: ^b")
      .Add(c.time, Caller(c.time))
      .Add(" ^cDate: ^b")
      .Add(c.date, Caller(c.date))
      .Add("^0");
  Print(host, head);
  ExecuteStatement(host, "Print");
  for (const std::string& line : c.lines) {
    std::string shown = LeftTrimmed(line);
    Print(host, MarkedText().Add("^B^y").Add(shown, Caller(shown)));
  }
  OutputText(host, "^0\r\n");
  OutputText(host, "End of Comment\r\n");
  OutputText(host, "\r\n");
}

Comment ReadComment(File& file, int64_t record) {
  if (record < 1 || record > file.Length() / kCommentRecordLength) return DecodeComment({});
  int64_t offset = (record - 1) * kCommentRecordLength;
  // A writer holds the whole file while it appends: a record is read whole.
  file.Lock(LockKind::kShared, offset, kCommentRecordLength);
  std::string bytes = file.ReadAt(offset, kCommentRecordLength);
  file.Unlock(offset, kCommentRecordLength);
  return DecodeComment(bytes);
}

void KillEntry(Host& host, int64_t index_record) {
  auto index = OpenShared(host, IndexPath(host), kCommentIndexLength);
  int64_t offset = (index_record - 1) * kCommentIndexLength;
  index->Lock(LockKind::kExclusive, offset, kCommentIndexLength);
  index->WriteAt(offset, FixedText("KILLED", kToWidth));
  index->Unlock(offset, kCommentIndexLength);
}

// The destination of a reply, or the empty text when none was chosen.
// `earlier` is the addressee of the last reply in this GETCOMM.
std::string ReplyAddressee(Host& host, const Comment& shown, const std::string& name,
                           const TextMarks& name_marks, std::string& earlier) {
  ExecuteStatement(host, "PRINT");
  ExecuteStatement(host, "PRINT 'Select a destination for your response --> '");
  Print(host, MarkedText().Add("1) ").Add(shown.from, Caller(shown.from)));
  Print(host, MarkedText().Add("2) ").Add(name, name_marks));
  ExecuteStatement(host, "PRINT '3) New Category or User Name...'");
  ExecuteStatement(host, "PRINT '4) System Operator'");
  ExecuteStatement(host, "PRINT '5) Everyone'");
  ExecuteStatement(host, "PRINT");
  ExecuteStatement(host, "PROMPT 'Select --> '");
  double choice = NumericValue(ReadLine(host));
  if (choice <= 0) {
    ExecuteStatement(host, "PRINT:PRINT ' ...NO COMMENT!':PRINT CHR 7");
    Pause(host, 2);
    return {};
  }
  if (choice > 5) return earlier;
  std::string to;
  switch (int(std::lround(std::max(choice, 1.0)))) {
    case 1:
      to = shown.from;
      break;
    case 2:
      to = name;
      break;
    case 3:
      ExecuteStatement(host, "PRINT");
      ExecuteStatement(host,
                       "PRINT 'Personal mail must be addressed to the LOGIN NAME of the User.'");
      // Said directly: its apostrophes would end a quoted literal.
      OutputText(host, "If you don't know someone's LOGIN NAME, you cannot send them mail.\r\n");
      ExecuteStatement(host, "PRINT");
      ExecuteStatement(host, "PROMPT 'Enter Category or User Name: '");
      to = ReadLine(host);
      break;
    case 4:
      to = "SYSOP";
      break;
    default:
      to = "EVERYONE";
      break;
  }
  if (!to.empty()) earlier = to;
  return to;
}

}  // namespace

std::string EncodeComment(const Comment& c) {
  std::string r(kCommentRecordLength, ' ');
  PutFixedText(&r[kToOffset], c.to, kToWidth);
  for (int i = 0; i < kCommentLines; ++i)
    PutFixedText(&r[kLinesOffset + i * kLineWidth], c.lines[size_t(i)], kLineWidth);
  PutFixedText(&r[kReservedOffset], "", kReservedWidth);
  PutFixedText(&r[kTimeOffset], c.time, kStampWidth);
  PutFixedText(&r[kDateOffset], c.date, kStampWidth);
  PutFixedText(&r[kFromOffset], c.from, kFromWidth);
  return r;
}

Comment DecodeComment(std::string_view r) {
  Comment c;
  c.to = GetFixedText(r, kToOffset, kToWidth);
  for (int i = 0; i < kCommentLines; ++i)
    c.lines[size_t(i)] = GetFixedText(r, size_t(kLinesOffset + i * kLineWidth), kLineWidth);
  c.time = GetFixedText(r, kTimeOffset, kStampWidth);
  c.date = GetFixedText(r, kDateOffset, kStampWidth);
  c.from = GetFixedText(r, kFromOffset, kFromWidth);
  return c;
}

std::string EncodeIndexEntry(const std::string& to, int64_t record) {
  std::string e = FixedText(to, kToWidth);
  e.resize(kCommentIndexLength, '\0');
  PutUint32(&e[kIndexNumberOffset], uint32_t(record));
  return e;
}

std::vector<CommentIndexEntry> MatchingEntries(std::string_view index, std::string_view name,
                                               size_t limit) {
  std::vector<CommentIndexEntry> out;
  size_t entries = index.size() / kCommentIndexLength;
  for (size_t i = 0; i < entries && out.size() < limit; ++i) {
    std::string_view e = index.substr(i * kCommentIndexLength, kCommentIndexLength);
    std::string_view to = e.substr(kToOffset, kToWidth);
    if (to.find_first_not_of(' ') == std::string_view::npos) continue;
    if (to.find(name) == std::string_view::npos) continue;
    out.push_back({std::string(to), int64_t(GetUint32(e, kIndexNumberOffset)), int64_t(i + 1)});
  }
  return out;
}

int64_t SaveComment(Host& host, const Comment& comment) {
  int64_t record;
  {
    auto file = OpenShared(host, CommentPath(host), kCommentRecordLength);
    FileLock lock(*file, LockKind::kExclusive);
    record = file->Length() / kCommentRecordLength + 1;
    file->WriteAt((record - 1) * kCommentRecordLength, EncodeComment(comment));
  }
  auto index = OpenShared(host, IndexPath(host), kCommentIndexLength);
  FileLock lock(*index, LockKind::kExclusive);
  int64_t entry = index->Length() / kCommentIndexLength + 1;
  index->WriteAt((entry - 1) * kCommentIndexLength, EncodeIndexEntry(comment.to, record));
  return record;
}

void EditComment(Host& host, const std::string& addressee) {
  ExecuteStatement(host,
                   "Print '^0@CLS()^yLINE EDITOR: ^c9 Lines maximum.  Press ^rENTER^c on a new "
                   "line to finish.'");
  ExecuteStatement(host, "PRINT '^0'");
  std::array<std::string, kCommentLines> lines;
  for (int n = 1; n <= kCommentLines; ++n) {
    LinePrompt(host, n);
    std::string& line = lines[size_t(n - 1)];
    bool more = ReadEditorLine(host, line, kWrapNew, kIdleNew);
    if (!more || line.empty()) break;
  }
  for (;;) {
    ExecuteStatement(host, "Print '^0'");
    ExecuteStatement(host,
                     "Prompt '^B^c(^bS^c)ave (^bA^c)bort or enter line number (^b1-9^c) to "
                     "^redit^c --> ^g'");
    std::string answer = UpperAscii(ReadLine(host));
    double value = NumericValue(answer);
    if (value != 0 && value < 10) {
      int n = WholeNumber(value);
      if (n < 1 || n > kCommentLines) RaiseError(9, 7203);
      std::string& line = lines[size_t(n - 1)];
      ShowLine(host, n, line);
      std::string old = std::move(line);
      line.clear();
      LinePrompt(host, n);
      ReadEditorLine(host, line, kWrapEdit, kIdleEdit);
      if (line.empty()) line = std::move(old);
      ExecuteStatement(host, "CLS");
      for (int k = 1; k <= kCommentLines; ++k) ShowLine(host, k, lines[size_t(k - 1)]);
      continue;
    }
    if (answer == "S") {
      Comment c;
      c.from = host.session.entries[1];
      c.time = TimeText(host);
      c.date = DateText(host);
      c.to = addressee;
      c.lines = lines;
      SaveComment(host, c);
      ExecuteStatement(host, "Print");
      ExecuteStatement(host, "Print '^0^B^r** COMMENT SAVED **^0'");
      return;
    }
    if (answer == "A") {
      ExecuteStatement(host, "Print");
      ExecuteStatement(host, "Print '^B^r** ABORTED **^0'");
      return;
    }
  }
}

void StatementGetcomm(Host& host) {
  TextMarks name_marks;
  std::string name = FetchArgument(host, name_marks);
  std::vector<CommentIndexEntry> matches;
  {
    auto index = OpenShared(host, IndexPath(host), kCommentIndexLength);
    FileLock lock(*index, LockKind::kShared);
    matches = MatchingEntries(index->ReadAt(0, size_t(index->Length())), name, kMaxMatches);
  }
  if (matches.empty()) {
    Print(host, MarkedText().Add("No mail posted for ").Add(name, name_marks));
    return;
  }
  auto file = OpenShared(host, CommentPath(host), kCommentRecordLength);
  const size_t count = matches.size();
  size_t current = 1;
  std::string earlier;  // the addressee of the last reply, for choices above 5
  for (;;) {
    Comment shown = ReadComment(*file, matches[current - 1].record);
    ShowComment(host, shown, current, count, name, name_marks);
    ExecuteStatement(host,
                     "PROMPT '^r^B(N)ext  (P)rev  (Q)uit  (G)oodbye  (R)eply  (K)ill  --> ^0'");
    std::string answer = ReadLine(host);
    if (answer.empty()) answer = "N";
    if (answer.size() > 1) continue;
    char c = UpperAscii(answer)[0];
    if (c == 'N') ++current;
    if (current > count) return;
    switch (c) {
      case 'P':
        if (current > 1) --current;
        break;
      case 'Q':
        return;
      case 'G':
        RaiseError(1, 7204);
      case 'K':
        KillEntry(host, matches[current - 1].index_record);
        ExecuteStatement(host, "PRINT:PRINT ' *** This comment has been KILLED ***@CHR(7)':PRINT");
        ++current;
        if (current > count) return;
        break;
      case 'R': {
        std::string to = ReplyAddressee(host, shown, name, name_marks, earlier);
        if (!to.empty()) EditComment(host, to);
        break;
      }
      default:
        break;
    }
  }
}

void StatementEditcomm(Host& host) {
  std::string addressee = FetchArgument(host);
  EditComment(host, addressee);
}

}  // namespace vortan
