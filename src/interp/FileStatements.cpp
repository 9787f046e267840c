// Files, directories, DOS and doors: files opened by number, whole-file
// statements, directory listing and upkeep, the environment, running other
// programs, the lock file, the register array and tag files.
#include "interp/FileStatements.h"

#include <algorithm>
#include <cmath>

#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/ByteLayout.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/PortFactory.h"
#include "platform/Process.h"
#include "platform/Spawn.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/AtFunctions.h"
#include "text/CaretCodes.h"
#include "text/Number.h"
#include "text/StringFunctions.h"
#include "text/VariableReferences.h"

namespace vortan {

namespace {

constexpr int kMaxFileText = 32767;  // the longest text FILE can push

// A dot anywhere in the name counts as an extension: "LIST" becomes "LIST.TAG", while "LIST.DAT"
// stays as it is.
std::string WithExtension(std::string name, const char* extension) {
  if (name.find('.') == std::string::npos) name += extension;
  return name;
}

int FileNumberArgument(Host& host) {
  return WholeArgument(FetchArgument(host));
}

// A whole number from an argument without the 16-bit limit: halves to
// even, error 6 outside [low, high].
int64_t LongArgument(Host& host, double low, double high) {
  // Rounding comes before the range test, so 2.5 is tested as 2 and 3.5 as 4. The value stays a
  // double until it has passed, since converting one too large for the integer type is undefined.
  double v = std::nearbyint(NumericValue(FetchArgument(host)));
  // Written as a negated "inside" test so that a NaN, which fails both comparisons, raises the
  // error too.
  if (!(v >= low && v <= high)) RaiseError(6, 3602);
  return int64_t(v);
}

std::string LongText(int64_t v) {
  return NumberText(double(v), 10);
}

using Match = DirectoryMatch;

std::vector<Match> Matches(Host& host, const std::string& pattern, bool directories = false) {
  return host.drives.MatchEntries(pattern, directories);
}

// Random and binary files count as readable along with input files. EOF and READ both rely on this
// test before they touch the file's contents.
bool Readable(const File& f) {
  return f.mode() != FileMode::kOutput && f.mode() != FileMode::kAppend;
}

// Holds the console suspended for as long as the object lives. The destructor resumes it, so an
// exception thrown while the program runs cannot leave it suspended. The host must outlive the
// object.
struct ConsoleSuspended {
  explicit ConsoleSuspended(Host& h) : host(h) { host.console.Suspend(); }
  ~ConsoleSuspended() { host.console.Resume(); }
  Host& host;
};

// Builds the request that both ways of running a program share: RunCommand and the telnet branch
// of DOOR. The one descriptor serves as the program's standard input and output, and the directory
// is the one the emulated drives stand in.
ProcessRequest CommandRequest(Host& host, const std::string& command, int fd, bool end_group) {
  ProcessRequest request;
  request.command = command;
  request.directory = host.drives.CurrentHostDirectory();
  request.environment = ChildEnvironment(host);
  request.stdin_fd = request.stdout_fd = fd;
  request.end_group = end_group;
  return request;
}

int RunCommand(Host& host, const std::string& command, int fd, bool end_group) {
  ProcessRequest request = CommandRequest(host, command, fd, end_group);
  FlushOutput(host);  // the program's output comes after the host's
  ConsoleSuspended suspended(host);
  return host.file_statements.run_process(request);
}

void Register(Host& host, int index, double value) {
  int64_t v = int64_t(value);
  // Keeps the low 16 bits and reads them as signed: 65535 is stored as -1, 40000 as -25536 and
  // -65536 as 0.
  host.file_statements.registers[size_t(index)] = int16_t(uint16_t(uint64_t(v) & 0xFFFF));
}

}  // namespace

// One item by the sequential-input rule: leading blanks skipped; a quoted
// item runs to its closing quote and may hold commas; any other ends at a
// comma or the line end.
std::string ReadItem(File& f) {
  // Blanks are skipped only in front of an item. In an unquoted one, those before the comma are
  // kept, so "A ,B" gives "A " and then "B".
  int c = f.ReadByte();
  while (c == ' ') c = f.ReadByte();
  // Only the end of the file before an item starts is an error. Once a byte other than a blank has
  // been read, the end of the file just ends the item.
  if (c < 0) RaiseError(62, 3603);
  std::string item;
  if (c == '"') {
    for (c = f.ReadByte(); c >= 0 && c != '"'; c = f.ReadByte()) item.push_back(char(c));
    // Whatever stands between the closing quote and the next comma or line end is dropped. From
    // "A,B" in quotes followed by " x,C" the first item is A,B and the next read starts at C.
    if (c >= 0) c = f.ReadByte();
    while (c >= 0 && c != ',' && c != '\r' && c != '\n') c = f.ReadByte();
  } else {
    while (c >= 0 && c != ',' && c != '\r' && c != '\n') {
      item.push_back(char(c));
      c = f.ReadByte();
    }
  }
  // CR LF counts as one line end. A byte after CR that is not LF belongs to the next item and is
  // put back; otherwise that item would lose its first character.
  if (c == '\r') {
    int d = f.ReadByte();
    if (d >= 0 && d != '\n') f.UnreadByte();
  }
  return item;
}

// Starts from the process's own environment and lays the changes made by SETENV over it. The "="
// in the prefix keeps a change to PATH from removing PATHEXT.
std::vector<std::string> ChildEnvironment(const Host& host) {
  std::vector<std::string> env = ProcessEnvironment();
  for (const auto& [name, value] : host.file_statements.environment) {
    std::string prefix = name + "=";
    env.erase(std::remove_if(
                  env.begin(), env.end(),
                  [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; }),
              env.end());
    // An empty value leaves the name out altogether: the inherited entry is already erased and no
    // new one takes its place.
    if (!value.empty()) env.push_back(prefix + value);
  }
  return env;
}

// Files opened by number.

void StatementOpen(Host& host) {
  // The arguments come in the order mode, variable, file name and, for mode "R" alone, record
  // length. The variable's word has to be read before the fetch that takes its value off the list.
  std::string mode = UpperText(FetchArgument(host));
  std::string variable = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  int number = host.files.FreeNumber();
  // The number is assigned before the mode and the path are checked, so an OPEN that fails
  // afterwards has still changed the variable.
  AssignVariable(host, variable, NumberText(number, 7));
  FetchArgument(host);  // the variable's old value is not used
  std::string name = FetchArgument(host);
  FileMode how;
  int record_length = 128;
  // Only the exact mode "R" takes a record length from the list. A longer word such as "RANDOM"
  // goes by its first letter below and keeps the length of 128.
  if (mode == "R") {
    int64_t length = LongArgument(host, 1, 32767);
    how = FileMode::kRandom;
    record_length = int(length);
  } else {
    switch (mode.empty() ? '\0' : mode[0]) {
      case 'I':
        how = FileMode::kInput;
        break;
      case 'O':
        how = FileMode::kOutput;
        break;
      case 'A':
        how = FileMode::kAppend;
        break;
      case 'B':
        how = FileMode::kBinary;
        break;
      case 'R':
        how = FileMode::kRandom;
        break;
      default:
        RaiseError(54, 3604);
    }
  }
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (how == FileMode::kInput && !path.exists) RaiseError(53, 3605);
  // Entered in the table last, so an error raised on the way here leaves no entry under the
  // number.
  host.files.Put(number, File::Open(path.host, how, record_length));
}

void StatementClose(Host& host) {
  // The word is taken while the variable is still the next argument, because the fetch of the
  // number below removes it. CLOSE needs both: the number to close the file, the name to delete
  // the variable.
  std::string variable = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  int number = FileNumberArgument(host);
  host.files.Close(number);
  DeleteVariable(host, UpperText(variable));
}

void StatementEof(Host& host) {
  File& f = host.files.Require(FileNumberArgument(host));
  // A file open for output or append has nothing to read, so it reports its end without being
  // asked.
  bool end = Readable(f) ? f.AtEnd() : true;
  PushArgument(host, end ? "-1" : " 0");
}

void StatementLof(Host& host) {
  File& f = host.files.Require(FileNumberArgument(host));
  PushArgument(host, LongText(f.Length()));
}

// Reads nothing itself. It sets a flag that turns the next READ into a read of one whole line, and
// READ clears the flag again.
void StatementAll(Host& host) {
  host.file_statements.read_all = true;
}

void StatementRead(Host& host) {
  File& f = host.files.Require(FileNumberArgument(host));
  FileStatementsState& s = host.file_statements;
  if (!Readable(f)) {
    // Cleared before the error is raised, or a program that carries on after it would find its
    // next READ still taking a whole line.
    s.read_all = false;
    RaiseError(54, 3606);
  }
  if (s.read_all) {
    s.read_all = false;
    std::string variable = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
    AssignVariable(host, variable, f.ReadLine());
    return;
  }
  // One item is read before the list is looked at, so a READ with no variable skips an item of the
  // file. With variables, each takes one item in turn.
  do {
    std::string item = ReadItem(f);
    if (!ArgumentsLeft(host)) break;
    AssignVariable(host, NextArgumentWord(host), std::move(item));
    // Drops the variable's old value, which brings the next variable's word to the front for the
    // test below.
    FetchArgument(host);
  } while (ArgumentsLeft(host));
}

void StatementWrite(Host& host) {
  File& f = host.files.Require(FileNumberArgument(host));
  if (f.mode() == FileMode::kInput) RaiseError(54, 3607);
  while (ArgumentsLeft(host)) {
    // What a caller typed is written as it came: an at-function in it would
    // run with the host's rights (read files, end the call) on their say.
    TextMarks marks;
    std::string text = FetchArgument(host, marks);
    // The mask is made at the length of the text as fetched, before any expansion changes that
    // length. Both expanders are handed the text and its mask together.
    std::string mask = marks.Mask(text.size());
    // These searches spare plain text the expanders. The order matters: variable references go
    // first, so the later tests see the text with the values already in it.
    if (text.find('<') != std::string::npos && text.find('>') != std::string::npos)
      ExpandVariableReferences(host, text, mask);
    if (text.find('@') != std::string::npos && text.find('(') != std::string::npos &&
        text.find(')') != std::string::npos)
      ExpandAtFunctions(host, text, mask);
    if (text.find('^') != std::string::npos) ExpandCaretCodes(host, text);
    f.Write(text);
  }
}

void StatementFreeFile(Host& host) {
  PushArgument(host, NumberText(host.files.FreeNumber(), 7));
}

// Whole-file statements.

void StatementPutFile(Host& host) {
  std::string name = FetchArgument(host);
  auto file = File::Open(host.drives.ResolveForFile(name).host, FileMode::kAppend);
  while (ArgumentsLeft(host)) file->Write(FetchArgument(host));
}

void StatementFile(Host& host) {
  ResolvedPath path = host.drives.ResolveForFile(FetchArgument(host));
  // A missing file pushes nothing at all, not an empty text; an existing empty file does push an
  // empty one.
  if (!path.exists) return;
  auto file = File::Open(path.host, FileMode::kInput);
  int64_t length = file->Length();
  // Checked before reading, so a file that is too long is never loaded: 32767 bytes pass and 32768
  // raise error 6.
  if (length > kMaxFileText) RaiseError(6, 3608);
  PushArgument(host, file->ReadAt(0, size_t(length)));
}

void StatementSizeOf(Host& host) {
  auto file = File::Open(host.drives.ResolveForFile(FetchArgument(host)).host, FileMode::kBinary);
  PushArgument(host, LongText(file->Length()));
}

// Directories and names.

void StatementDel(Host& host) {
  // The list of matches is complete before the first file goes. The first failure stops the loop,
  // with the files before it already deleted; a pattern that matches nothing is no error.
  for (const Match& m : Matches(host, FetchArgument(host)))
    if (int err = DeleteFile(m.host)) ThrowSystemError(err, 3609);
}

void StatementRename(Host& host) {
  std::string from = FetchArgument(host);
  std::string to = FetchArgument(host);
  ResolvedPath old_path = host.drives.ResolveForFile(from);
  if (!old_path.exists) return;
  ResolvedPath new_path = host.drives.ResolveForFile(to);
  // Linux would replace an existing file silently; DOS refuses.
  if (new_path.exists) RaiseError(58, 3610);
  if (int err = RenameEntry(old_path.host, new_path.host)) ThrowSystemError(err, 3611);
}

void StatementChdir(Host& host) {
  host.drives.ChangeDirectory(FetchArgument(host));
}

void StatementMkdir(Host& host) {
  std::string name = FetchArgument(host);
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (path.exists) RaiseError(75, 3612);
  if (int err = MakeDirectory(path.host)) {
    // The entry may have appeared since the check above, made by another process. It then gives
    // the same error 75 as one found by that check.
    if (EntryExists(err)) RaiseError(75, 3613);
    ThrowSystemError(err, 3614, 76);
  }
}

void StatementRd(Host& host) {
  std::string name = FetchArgument(host);
  ResolvedPath path = host.drives.Resolve(name);
  // A missing directory or the null device is passed over without an error.
  if (!path.exists || path.is_null_device) return;
  if (!IsDirectory(path.host)) RaiseError(75, 3615);
  // Neither a drive's root nor the directory the drive stands in may go.
  std::string target, c;
  // The real path has its symbolic links resolved, so a directory reached through a link is
  // compared by where it really lies.
  if (int err = RealPath(path.host, target)) ThrowSystemError(err, 3616, 76);
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!host.drives.IsMapped(d)) continue;
    if (host.drives.Root(d) == target) RaiseError(75, 3617);
  }
  if (RealPath(host.drives.CurrentHostDirectory(), c) == 0) {
    // The added "/" limits the match to the directory itself and what lies below it. With target
    // /d/a, a current directory of /d/a/b is refused but /d/ab is not, since its first five
    // characters differ from "/d/a/".
    if (c == target || c.compare(0, target.size() + 1, target + "/") == 0) RaiseError(75, 3618);
  }
  if (int err = RemoveDirectory(path.host)) {
    if (DirectoryInUse(err)) RaiseError(75, 3619);
    ThrowSystemError(err, 3620, 76);
  }
}

// A mask starts a new search and gives its first name; an empty mask gives the next name of the
// same search. With two matches, the mask and two empty calls give the first name, the second and
// then an empty text. The names are kept as found, so files deleted meanwhile are still listed.
void StatementDir(Host& host) {
  std::string mask = FetchArgument(host);
  DirectorySearch& s = host.file_statements.search;
  if (!mask.empty()) {
    s.names.clear();
    for (Match& m : Matches(host, mask)) s.names.push_back(std::move(m.name));
    s.next = 0;
  }
  if (s.next < s.names.size()) {
    PushArgument(host, s.names[s.next++]);
  } else {
    PushArgument(host, std::string());
  }
}

void StatementFiles(Host& host) {
  std::string mask = FetchArgument(host);
  if (mask.empty()) mask = "*.*";
  std::vector<Match> found = Matches(host, mask);
  if (found.empty()) {
    OutputText(host, std::string(20, ' '));
    return;
  }
  std::string text;
  for (const Match& m : found) {
    text += m.name;
    // Each name fills a field of 20 characters: "A.TXT" gets 15 blanks. A name of 20 or more gets
    // none and runs into the next one.
    if (m.name.size() < 20) text.append(20 - m.name.size(), ' ');
  }
  OutputText(host, text);
}

void StatementSubdir(Host& host) {
  std::string path = FetchArgument(host);
  // Roots are answered before the trailing separator is cut off, which would turn "\" into an
  // empty path and "C:\" into a bare "C:".
  bool root = path == "\\" || path == "/" ||
              (path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
  if (root) {
    PushArgument(host, "-1");
    return;
  }
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  bool directory = false;
  try {
    ResolvedPath r = host.drives.Resolve(path);
    directory = r.exists && !r.is_null_device && IsDirectory(r.host);
  } catch (const RunError&) {
    directory = false;  // an unmapped drive or a way out of one holds no directory
  }
  PushArgument(host, directory ? "-1" : " 0");
}

void StatementExist(Host& host) {
  PushArgument(host, Matches(host, FetchArgument(host)).empty() ? "0" : "-1");
}

// A change made by SETENV wins over the host's environment, even when its value is empty.
// Otherwise the name is looked up as written and then, if that gives nothing, in upper case.
std::string EnvironmentValue(const Host& host, const std::string& name) {
  std::string upper = UpperText(name);
  const auto& changes = host.file_statements.environment;
  auto it = changes.find(upper);
  if (it != changes.end()) return it->second;
  if (!host.env) return {};
  std::string value = host.env(name);
  if (value.empty() && upper != name) value = host.env(upper);
  return value;
}

void StatementEnviron(Host& host) {
  PushArgument(host, EnvironmentValue(host, FetchArgument(host)));
}

void StatementSetEnv(Host& host) {
  std::string text = FetchArgument(host);
  // The first "=" divides name from value, so "A=B=C" sets A to "B=C". Blanks around the name are
  // trimmed; those in the value stay.
  size_t eq = text.find('=');
  if (eq == std::string::npos) RaiseError(5, 3621);
  std::string_view trimmed = TrimBlanks(std::string_view(text).substr(0, eq));
  if (trimmed.empty()) RaiseError(5, 3622);
  std::string name = UpperText(trimmed);
  // Environment entries are C strings ending at a NUL, so one inside the name or the value would
  // cut the entry short in a child program.
  if (name.find('\0') != std::string::npos) RaiseError(5, 3623);
  std::string value = text.substr(eq + 1);
  if (value.find('\0') != std::string::npos) RaiseError(5, 3624);
  // Stored only in the host's own table: the process environment is untouched, and programs see
  // the change through ChildEnvironment. The upper-case key is the one EnvironmentValue looks for.
  host.file_statements.environment[name] = value;
}

// Programs and system.

void StatementExecute(Host& host) {
  std::string command = FetchArgument(host);
  RunCommand(host, command, -1, false);
}

void StatementDoor(Host& host) {
  std::string command;
  // The six pieces are joined with nothing between them, so any blank the command needs must be in
  // the pieces themselves.
  for (int i = 0; i < 6; ++i) command += FetchArgument(host);
  Port* port = PortOpen(host) ? host.line.port.get() : nullptr;
  if (!port) {
    RunCommand(host, command, -1, true);
    return;
  }
  if (port->Telnet()) {
    // The program gets the caller's bytes, not the telnet stream: the line
    // stays the host's and relays. A caller who hangs up meanwhile ends the
    // program, and the next key read ends the call.
    ProcessRequest request = CommandRequest(host, command, -1, true);
    FlushOutput(host);
    ConsoleSuspended suspended(host);
    host.file_statements.run_relayed(request, *port);
    return;
  }
  int connection = port->ConnectionFd();
  // Here the program talks on the connection itself, so the host closes its port before the
  // program starts and reopens it afterwards.
  port->Close();
  RunCommand(host, command, connection, true);
  const std::string& open_text = host.session_state.port_open_string;
  if (!port->Reopen(open_text) && !open_text.empty()) {
    // When reopening fails, a new port is made from the text the old one was opened with. The
    // online state is saved first and set again afterwards, so that the call goes on in the state
    // it had.
    OnlineState state = host.line.online;
    OpenPort(host, OpenPortFromText(open_text, host.env));
    SetOnlineState(host, state);
  }
}

void StatementLock(Host& host) {
  std::string name = FetchArgument(host);
  // An earlier lock is let go first, so locking the same file twice does not meet the host's own
  // open handle.
  host.files.Close(FileTable::kLockNumber);
  auto file = File::Open(host.drives.ResolveForFile(name).host, FileMode::kOutput);
  std::string line = TimeText(host);
  // The date starts in the next print zone, column 15.
  if (line.size() < 14) line.append(14 - line.size(), ' ');
  line += DateText(host) + "\r\n";
  file->Write(line);
  // The table takes over the open file and holds it until UNLOCK or the next LOCK closes that
  // number.
  host.files.Put(FileTable::kLockNumber, std::move(file));
}

void StatementUnlock(Host& host) {
  host.files.Close(FileTable::kLockNumber);
}

void StatementInt(Host& host) {
  int index = WholeArgument(FetchArgument(host));
  if (index < 1 || index > 9) RaiseError(5, 3625);
  // The index is checked before the value is fetched. INT sets registers 1 to 9, while REG below
  // can also read register 0.
  Register(host, index, double(LongArgument(host, -65536, 65535)));
}

void StatementReg(Host& host) {
  int index = WholeArgument(FetchArgument(host));
  if (index < 0 || index > 9) RaiseError(5, 3626);
  PushArgument(host, NumberText(host.file_statements.registers[size_t(index)], 7));
}

// Tag files: 4-byte little-endian signed records, record 1 first.

void StatementTag(Host& host) {
  std::string name = WithExtension(FetchArgument(host), ".TAG");
  int64_t value = LongArgument(host, -2147483648.0, 2147483647.0);
  auto file = File::Open(host.drives.ResolveForFile(name).host, FileMode::kRandom, 4);
  int64_t length = file->Length();
  // Appends after the last whole record. A length of 8 gives record 3 at offset 8; a length of 10
  // gives the same record, which overwrites the two stray bytes.
  int64_t record = length < 4 ? 1 : length / 4 + 1;
  std::string bytes(4, '\0');
  PutInt32(bytes.data(), int32_t(value));
  file->WriteAt((record - 1) * 4, bytes);
}

void StatementTagged(Host& host) {
  std::string name = WithExtension(FetchArgument(host), ".TAG");
  auto file = File::Open(host.drives.ResolveForFile(name).host, FileMode::kRandom, 4);
  int64_t length = file->Length();
  // Division drops an incomplete record at the end: 10 bytes count as 2 records.
  PushArgument(host, length == 0 ? std::string("0") : LongText(length / 4));
}

void StatementGetTag(Host& host) {
  std::string name = WithExtension(FetchArgument(host), ".TAG");
  double record = std::nearbyint(NumericValue(FetchArgument(host)));
  // Rounding has been done by now, so 0.5 has become 0 and is refused, while 1.5 has become 2. A
  // NaN is refused as well.
  if (!(record >= 1)) RaiseError(63, 3627);
  auto file = File::Open(host.drives.ResolveForFile(name).host, FileMode::kRandom, 4);
  int32_t value = 0;
  // Compared as doubles, so a huge record number is found to be past the end before it is
  // converted to an integer. A record past the end gives 0 and no error.
  if (record <= double(file->Length() / 4)) {
    std::string bytes = file->ReadAt((int64_t(record) - 1) * 4, 4);
    if (bytes.size() == 4) value = GetInt32(bytes.data());
  }
  PushArgument(host, LongText(value));
}

}  // namespace vortan
