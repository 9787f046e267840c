// The multi-node chat behind CHAT.
//
// Chat file: `ChatFile` of the configuration, 768-byte records from 1;
// records 1 to 6 are the slots, record 7 always stays free
//
//   offset  length  field
//   0       20      read marks: position k holds the digit k while the
//                   chatter in slot k has not seen this message, else a blank
//   20      9 x 78  message lines 1 to 9, blank-padded; an unused line is "."
//   722     18      reserved, blanks (see the locks below)
//   740     10      time of the last write, hh:mm:ss
//   750     10      date of the last write, mm-dd-yyyy
//   760     8       chatter's name; "NONE" in the first four marks a free slot
//
// Locks (fcntl record locks, so several processes and network shares
// agree; the bytes themselves never change for them):
// - bytes 0 to 721 of a record while it is read and rewritten, so a reader
//   blanking its mark and the owner posting never lose each other's write;
// - the reserved bytes of a slot for as long as its chatter is in the chat:
//   a named slot whose reserved bytes nobody holds belongs to a node that
//   died, and a joiner takes it;
// - the reserved bytes of record 7 while a chatter joins (or recreates the
//   file), so two joiners never take one slot.
// A message is posted only once every chatter still in the chat has seen
// the last one (each of them takes in new messages every 2 seconds, even
// while typing), so a quick sender overwrites nothing unread.
#include "apps/Chat.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/Host.h"
#include "host/Modem.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "platform/ByteLayout.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/AtFunctions.h"

namespace vortan {

// Error sites 7100-7199.

namespace {

constexpr int kMarksOffset = 0, kMarksWidth = 20;
constexpr int kLinesOffset = 20, kLineWidth = 78;
constexpr int kReservedOffset = 722, kReservedWidth = 18;
constexpr int kTimeOffset = 740, kDateOffset = 750, kStampWidth = 10;
constexpr int kNameOffset = 760, kNameWidth = 8;

constexpr double kPollSeconds = 2;
// A blank typed past this many characters ends the line, not the message.
constexpr size_t kAutoWrap = 65;
// A chatter who has taken in nothing for this long is not polling (a
// stopped process): a sender waits for it no longer.
constexpr double kUnreadWaitSeconds = 30;
// A farewell is left in a freed slot, under the name "NONE": the leaver
// waits this long at most for the others to see it under its own name.
constexpr double kFarewellWaitSeconds = 5;
// The site at which `ReadKey` ends the call for Ctrl-C; the chat first
// rubs out the line.
constexpr int kCtrlCSite = 5202;

constexpr char kColours[] = "rgywcm";
constexpr const char* kBreak = "\r\n";

int64_t RecordOffset(int record) {
  return int64_t(record - 1) * kChatRecordLength;
}
int64_t PresenceOffset(int record) {
  return RecordOffset(record) + kReservedOffset;
}

std::string Marks(char own) {
  std::string m = "123456";
  m[size_t(own - '1')] = ' ';
  return FixedText(m, kMarksWidth);
}

std::string TrimmedRight(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Holds bytes 0 to 721 of one record for a read-modify-write.
class RecordLock {
 public:
  RecordLock(File& file, int record) : file_(file), record_(record) {
    file_.Lock(LockKind::kExclusive, RecordOffset(record_), kReservedOffset);
  }
  ~RecordLock() {
    try {
      file_.Unlock(RecordOffset(record_), kReservedOffset);
    } catch (...) {
      // Closing the file releases it at the latest.
    }
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

 private:
  File& file_;
  int record_;
};

// The join lock: record 7's reserved bytes.
class JoinLock {
 public:
  explicit JoinLock(File& file) : file_(file) {
    file_.Lock(LockKind::kExclusive, PresenceOffset(kChatRecords), kReservedWidth);
  }
  ~JoinLock() {
    try {
      file_.Unlock(PresenceOffset(kChatRecords), kReservedWidth);
    } catch (...) {
    }
  }
  JoinLock(const JoinLock&) = delete;
  JoinLock& operator=(const JoinLock&) = delete;

 private:
  File& file_;
};

class Chat {
 public:
  Chat(Host& host, std::string name) : host_(host), name_(std::move(name)) {}
  ~Chat() {
    // A caller who drops, an error, or the end of piped keys: the slot is
    // freed on the way out whatever ended the chat.
    try {
      Leave();
    } catch (...) {
    }
  }
  Chat(const Chat&) = delete;
  Chat& operator=(const Chat&) = delete;

  bool Join();
  void Run();
  void Leave();
  bool hang_up() const { return hang_up_; }

 private:
  double Now() { return host_.clock.Monotonic(); }
  ChatRecord Read(int record) {
    return DecodeChatRecord(file_->ReadAt(RecordOffset(record), kChatRecordLength));
  }
  void WriteWhole(int record, const ChatRecord& r) {
    RecordLock lock(*file_, record);
    file_->WriteAt(RecordOffset(record), EncodeChatRecord(r));
  }
  void MakeFile();
  bool Live(int record);
  void TakeIn();
  void ShowTakenIn();
  void Poll();
  bool UnreadByOthers();
  void WaitUntilSeen(double seconds);
  void Post(ChatRecord r);
  std::string Key();
  void Compose();
  void Command(char letter);

  Host& host_;
  std::string name_;
  std::unique_ptr<File> file_;
  int slot_ = 0;  // 0 while not in the chat
  char digit_ = '0';
  std::string recall_;
  bool quit_ = false, hang_up_ = false;
  double poll_time_ = 0;
  // Others' lines taken in and not yet shown: while the caller types they
  // wait for the message to be sent.
  std::vector<MarkedText> taken_in_;
};

void Chat::MakeFile() {
  OutputText(host_, std::string("Making Chat file...") + kBreak);
  for (int k = 1; k <= kChatRecords; ++k) WriteWhole(k, FreeChatRecord());
  OutputText(host_, std::string("Done...") + kBreak);
}

// Whether another chatter is in slot `record` now: its name is there and
// its node holds the slot. A named slot that nobody holds is a dead node's.
bool Chat::Live(int record) {
  return file_->LockedElsewhere(PresenceOffset(record), kReservedWidth);
}

bool Chat::Join() {
  OutputText(host_, std::string(kBreak) + kBreak + "You are now in CHAT mode.  Type /? for help." +
                        kBreak + kBreak);
  ResolvedPath path = host_.drives.ResolveForFile(host_.config.chat_file);
  file_ = File::Open(path.host, FileMode::kRandom, kChatRecordLength);
  bool full = false;
  {
    JoinLock join(*file_);
    if (file_->Length() == 0) MakeFile();
    // A slot is free when no node holds it: whether it reads "NONE" or
    // still carries the name of a chatter whose node is gone.
    int found = kChatRecords;
    for (int k = 1; k <= kChatSlots; ++k) {
      if (!Live(k) && file_->TryLock(LockKind::kExclusive, PresenceOffset(k), kReservedWidth)) {
        found = k;
        break;
      }
    }
    full = found == kChatRecords;
    if (!full) {
      slot_ = found;
      digit_ = char('0' + slot_);
      ChatRecord own;
      own.name = name_;
      own.time = TimeText(host_);
      own.date = DateText(host_);
      own.lines.fill(".");
      own.lines[0] = name_ + " has entered CHAT";
      own.marks = Marks(digit_);
      WriteWhole(slot_, own);
    }
  }
  if (full) {
    file_.reset();
    OutputText(host_, std::string(kBreak) + "Too many CHATs in session..." + kBreak);
    return false;
  }
  OutputText(host_, std::string(kBreak) + "You are in chat slot #" + digit_ + kBreak);
  // What is already in the file is old news to the newcomer.
  for (int k = 1; k <= kChatSlots; ++k) {
    RecordLock lock(*file_, k);
    std::string marks = GetFixedText(file_->ReadAt(RecordOffset(k), kMarksWidth), 0, kMarksWidth);
    if (marks[size_t(slot_ - 1)] == ' ') continue;
    marks[size_t(slot_ - 1)] = ' ';
    file_->WriteAt(RecordOffset(k) + kMarksOffset, marks);
  }
  poll_time_ = Now() + kPollSeconds;
  return true;
}

void Chat::Leave() {
  if (!file_) return;
  if (slot_) {
    {
      RecordLock lock(*file_, slot_);
      file_->WriteAt(RecordOffset(slot_) + kNameOffset, FixedText("NONE", kNameWidth));
    }
    file_->Unlock(PresenceOffset(slot_), kReservedWidth);
    slot_ = 0;
  }
  file_.reset();
}

void Chat::TakeIn() {
  for (int k = 1; k <= kChatSlots; ++k) {
    ChatRecord r;
    {
      RecordLock lock(*file_, k);
      std::string bytes = file_->ReadAt(RecordOffset(k), kChatRecordLength);
      r = DecodeChatRecord(bytes);
      if (r.marks[size_t(slot_ - 1)] != digit_) continue;
      r.marks[size_t(slot_ - 1)] = ' ';
      file_->WriteAt(RecordOffset(k) + kMarksOffset, r.marks);
    }
    for (const std::string& raw : r.lines) {
      std::string line = TrimmedRight(raw);
      if (line.size() <= 1) continue;
      MarkedText shown;
      shown.Add(std::string("^B^") + kColours[k - 1])
          .Add(r.name, TextMarks::Whole(r.name.size()))
          .Add("->")
          .Add(line, TextMarks::Whole(line.size()))
          .Add("^0");
      taken_in_.push_back(std::move(shown));
    }
  }
}

void Chat::ShowTakenIn() {
  std::vector<MarkedText> lines = std::move(taken_in_);
  taken_in_.clear();
  for (const MarkedText& line : lines) {
    OutputText(host_, line.text, line.marks);
    OutputText(host_, kBreak);
  }
}

void Chat::Poll() {
  TakeIn();
  ShowTakenIn();
  if (host_.input.deliver_messages) host_.input.deliver_messages(host_);
  poll_time_ = Now() + kPollSeconds;
}

// Whether a chatter still in the chat has not yet seen the own record's
// last message.
bool Chat::UnreadByOthers() {
  std::string marks;
  {
    RecordLock lock(*file_, slot_);
    marks = GetFixedText(file_->ReadAt(RecordOffset(slot_), kMarksWidth), 0, kMarksWidth);
  }
  for (int k = 1; k <= kChatSlots; ++k)
    if (k != slot_ && marks[size_t(k - 1)] == char('0' + k) && Live(k)) return true;
  return false;
}

// Waits, at most `seconds`, until every chatter still in the chat has seen
// the own record's last message.
void Chat::WaitUntilSeen(double seconds) {
  double give_up = Now() + seconds;
  while (UnreadByOthers() && Now() < give_up) {
    // The others look every 2 seconds; meanwhile this chatter looks too,
    // so two quick senders never wait for each other.
    Pause(host_, std::min(poll_time_, give_up) - Now());
    TakeIn();
    poll_time_ = Now() + kPollSeconds;
  }
}

void Chat::Post(ChatRecord r) {
  WaitUntilSeen(kUnreadWaitSeconds);
  r.time = TimeText(host_);
  r.date = DateText(host_);
  r.marks = Marks(digit_);
  WriteWhole(slot_, r);
}

// One key while composing; the others' messages are taken in meanwhile.
std::string Chat::Key() {
  for (;;) {
    std::string key;
    try {
      key = ReadKey(host_);
    } catch (const RunError& e) {
      if (e.code != 1 || e.site != kCtrlCSite) throw;
      key = "\x03";
    }
    if (!key.empty()) return key;
    if (Now() >= poll_time_) {
      TakeIn();
      poll_time_ = Now() + kPollSeconds;
    }
    WaitForInput(host_, poll_time_);
  }
}

void Chat::Compose() {
  std::array<std::string, kChatLines> buffer;
  buffer.fill(".");
  for (int line_number = 1;; ++line_number) {
    OutputText(host_, " --> ");
    std::string line;
    bool message_ends = false;
    for (bool line_ends = false; !line_ends;) {
      unsigned char c = static_cast<unsigned char>(Key()[0]);
      switch (c) {
        case 13:
          line_ends = message_ends = true;
          break;
        case 9:
          if (recall_.size() > line.size()) {
            std::string next(1, recall_[line.size()]);
            line += next;
            OutputText(host_, next, TextMarks::Whole(1));
          }
          break;
        case 8:
          if (!line.empty()) {
            line.pop_back();
            OutputText(host_, "\b \b");
          }
          break;
        case 27:
        case 21: {
          std::string erase;
          for (size_t i = 0; i < line.size(); ++i) erase += "\b \b";
          OutputText(host_, erase);
          line.clear();
          break;
        }
        case 3: {
          std::string rub;
          for (size_t i = 0; i < line.size(); ++i) rub += "\b!\b";
          OutputText(host_, rub);
          line.clear();
          line_ends = true;
          hang_up_ = true;
          break;
        }
        case 7:
          OutputText(host_, "*Page!*\b\b\b\b\b\b\b");
          SoundAlarm(host_, "PAGE");
          break;
        default:
          if (c == ' ' && line.size() > kAutoWrap) {
            line_ends = true;
          } else if (c > 31) {
            std::string typed(1, char(c));
            line += typed;
            OutputText(host_, typed, TextMarks::Whole(1));
          }
          break;
      }
      if (line.find("++") != std::string::npos) {
        hang_up_ = true;
        return;
      }
    }
    OutputText(host_, kBreak);
    if (hang_up_) return;
    if (line.size() > 3) recall_ = line;
    if (line.size() > 1 && line[0] == '/') {
      Command(line[1]);
      return;
    }
    buffer[size_t(line_number - 1)] = line;
    if (message_ends || line_number == kChatLines) {
      ChatRecord r;
      r.lines = buffer;
      r.name = name_;
      Post(std::move(r));
      return;
    }
  }
}

void Chat::Command(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  switch (letter) {
    case 'H':
    case '?':
      for (const char* text : {"Slash (/) commands:", "/? or /H = Help", "      /Q = Quit Chat",
                               "      /W = Who's online", "      /N = Nothing"})
        OutputText(host_, std::string(text) + kBreak);
      break;
    case 'W':
      for (int k = 1; k <= kChatSlots; ++k) {
        std::string name = Read(k).name;
        MarkedText row;
        row.Add(std::string("^B^") + kColours[k - 1] + " " + char('0' + k) + ":")
            .Add(name, TextMarks::Whole(name.size()));
        OutputText(host_, row.text, row.marks);
        OutputText(host_, kBreak);
      }
      break;
    case 'K': {
      JoinLock join(*file_);
      MakeFile();
      break;
    }
    case 'Q': {
      const std::string& who = host_.session.entries[1];
      ChatRecord r;
      r.name = who;
      r.lines.fill(".");
      r.lines[0] = who + " has exited CHAT";
      Post(std::move(r));
      WaitUntilSeen(kFarewellWaitSeconds);
      quit_ = true;
      break;
    }
    default:
      break;
  }
}

void Chat::Run() {
  for (;;) {
    if (Now() >= poll_time_) Poll();
    if (KeyWaiting(host_)) {
      Compose();
      if (hang_up_) return;
      ShowTakenIn();
    }
    if (host_.clock.SecondsOfDay() > host_.session_state.deadline) {
      OutputText(host_, "\a");
      if (!host_.input.session_check) RaiseError(1, 7101);
      host_.input.session_check(host_);
    }
    if (quit_) return;
    if (!KeyWaiting(host_)) WaitForInput(host_, poll_time_);
  }
}

}  // namespace

std::string EncodeChatRecord(const ChatRecord& r) {
  std::string b(kChatRecordLength, ' ');
  PutFixedText(&b[kMarksOffset], r.marks, kMarksWidth);
  for (int i = 0; i < kChatLines; ++i)
    PutFixedText(&b[size_t(kLinesOffset + i * kLineWidth)], r.lines[size_t(i)], kLineWidth);
  PutFixedText(&b[kReservedOffset], "", kReservedWidth);
  PutFixedText(&b[kTimeOffset], r.time, kStampWidth);
  PutFixedText(&b[kDateOffset], r.date, kStampWidth);
  PutFixedText(&b[kNameOffset], r.name, kNameWidth);
  return b;
}

ChatRecord DecodeChatRecord(std::string_view b) {
  ChatRecord r;
  r.marks = GetFixedText(b, kMarksOffset, kMarksWidth);
  for (int i = 0; i < kChatLines; ++i)
    r.lines[size_t(i)] = GetFixedText(b, size_t(kLinesOffset + i * kLineWidth), kLineWidth);
  r.time = GetFixedText(b, kTimeOffset, kStampWidth);
  r.date = GetFixedText(b, kDateOffset, kStampWidth);
  r.name = GetFixedText(b, kNameOffset, kNameWidth);
  return r;
}

ChatRecord FreeChatRecord() {
  ChatRecord r;
  r.name = "NONE";
  r.lines.fill(".");
  return r;
}

bool IsFreeName(std::string_view name) {
  return name.substr(0, 4) == "NONE";
}

void RunChat(Host& host, const std::string& name) {
  Chat chat(host, name);
  if (!chat.Join()) return;
  chat.Run();
  chat.Leave();
  if (chat.hang_up()) RaiseError(1, 7102);
}

void StatementChat(Host& host) {
  std::string name = FetchArgument(host);
  RunChat(host, name);
}

}  // namespace vortan
