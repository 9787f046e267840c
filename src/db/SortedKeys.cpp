// The sorted key file statements: the IX family over files with a header
// entry (open, walk, scan, search, append, build from a record map) and the
// older OFIND and OSKIP over header-less files.
//
// IX file, all numbers 32-bit signed little-endian, L the entry length:
//
//   offset        bytes   content
//   0             4       L = key length + 4
//   4             L - 4   blanks
//   k * L         L - 4   key of entry k (k = 1, 2, ...)
//   k * L + L - 4 4       record number of entry k
//
// Entries including the header: file length div L. IXCREATE leaves entries
// 1 onward in ascending order as whole byte strings (key, then the record
// number's bytes); IXSTITCH appends without sorting.
//
// Header-less key file (OFIND, OSKIP), K the key length:
//
//   offset              bytes   content
//   (i - 1) * (K + 4)   K       key of entry i (i = 1, 2, ...)
//   (i - 1) * (K + 4)+K 4       record number of entry i; 0: no entry
#include "db/SortedKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/DatabaseState.h"
#include "db/ExternalSort.h"
#include "host/Host.h"
#include "interp/Handlers.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/ByteLayout.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "term/Keys.h"
#include "text/Number.h"

namespace vortan {

namespace {

constexpr int kSite = 6500;
constexpr char kEsc = 27;
constexpr size_t kChunk = size_t(1) << 20;  // bytes IXCREATE reads or writes at a time

constexpr int kIllegalFunctionCall = 5;
constexpr int kOverflow = 6;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kInputPastEnd = 62;
constexpr int kBadRecordNumber = 63;
constexpr int kInvalidMapField = 103;

SortedKeysState& State(Host& host) {
  return host.db.sorted_keys;
}

// Record numbers keep their sign position and every digit of 32 bits.
std::string RecordText(int64_t n) {
  return NumberText(double(n), 10);
}

// A whole number within 32 bits: halves to even, error 6 outside.
int64_t LongValue(const std::string& text, int site) {
  double v = std::nearbyint(NumericValue(text));
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) RaiseError(kOverflow, site);
  return int64_t(v);
}

// Forgets every page held of a file.
void ForgetPages(SortedKeysState& state, KeyFilePages& held) {
  state.held_pages -= held.pages.size();
  held.pages.clear();
  held.last_page = -1;
  held.last_bytes = nullptr;
}

// Starts a statement's reading of a file whose stamp is `stamp`: pages
// held from before stay only when the file is provably unchanged.
void CheckPages(SortedKeysState& state, KeyFilePages& held, const FileStamp& stamp) {
  if (!(held.settled && held.stamp == stamp)) {
    ForgetPages(state, held);
    held.step_size = -1;
  }
  held.stamp = stamp;
  held.settled = StampIsSettled(stamp);
}

void DropPages(SortedKeysState& state, KeyFilePages& held) {
  ForgetPages(state, held);
  held = KeyFilePages{};
}

// Page `page` of the file, read through `file` when it is not held.
template <typename OpenFile>
const std::string& HeldPage(SortedKeysState& state, KeyFilePages& held, OpenFile&& file,
                            int64_t page) {
  constexpr int64_t kPage = int64_t(KeyFilePages::kPageSize);
  // A search's last steps and the walk back stay within one page.
  if (page == held.last_page) return *held.last_bytes;
  auto it = held.pages.find(page);
  if (it == held.pages.end()) {
    if (state.held_pages >= SortedKeysState::kMaxPages) ForgetPages(state, held);
    it = held.pages.emplace(page, file().ReadAt(page * kPage, size_t(kPage))).first;
    ++state.held_pages;
  }
  held.last_page = page;
  held.last_bytes = &it->second;  // map nodes stay where they are
  return it->second;
}

// `count` bytes from `offset` (fewer at the end of the file), through the
// pages held; `file` is opened only when a page must be read. The view
// lasts until the next read: it points into a held page when the bytes lie
// within one, else into `scratch`.
template <typename OpenFile>
std::string_view ReadThroughPages(SortedKeysState& state, KeyFilePages& held, OpenFile&& file,
                                  int64_t offset, size_t count, std::string& scratch) {
  constexpr int64_t kPage = int64_t(KeyFilePages::kPageSize);
  if (count > KeyFilePages::kPageSize) {
    scratch = file().ReadAt(offset, count);
    return scratch;
  }
  const int64_t end = offset + int64_t(count);
  const int64_t first = offset / kPage;
  if ((end - 1) / kPage == first || count == 0) {
    std::string_view bytes = HeldPage(state, held, file, first);
    const size_t from = size_t(offset - first * kPage);
    if (from >= bytes.size()) return {};
    return bytes.substr(from, count);
  }
  scratch.clear();
  for (int64_t page = first; page * kPage < end; ++page) {
    const std::string& bytes = HeldPage(state, held, file, page);
    const size_t from = size_t(std::max(offset, page * kPage) - page * kPage);
    const size_t to = size_t(std::min(end, (page + 1) * kPage) - page * kPage);
    if (to > bytes.size()) {  // the end of the file
      if (from < bytes.size()) scratch.append(bytes, from, bytes.size() - from);
      break;
    }
    scratch.append(bytes, from, to - from);
  }
  return scratch;
}

constexpr size_t kMostSteps = 4096;

// Steps of a search held per file: as many as fit 64 KB, at most 4095.
size_t HeldSteps(size_t length) {
  size_t n = kMostSteps;
  while (n > 1 && n * length > (size_t(64) << 10)) n /= 2;
  return n;
}

// The entry the search step `step` reads from a file of `size` bytes, in
// entries of `length` bytes: held from an earlier search, or read by `read`
// (and then held, when it is whole). The view lasts until the next read.
template <typename Read>
std::string_view StepEntry(KeyFilePages& held, int64_t size, size_t length, size_t step,
                           Read&& read) {
  const size_t steps = HeldSteps(length);
  if (step >= steps) return read();
  if (held.step_length != length || held.step_size != size) {
    held.steps.assign(steps * length, '\0');
    held.step_held.assign(steps, 0);
    held.step_length = length;
    held.step_size = size;
  }
  char* at = held.steps.data() + step * length;
  if (held.step_held[step]) return {at, length};
  std::string_view entry = read();
  if (entry.size() != length) return entry;
  std::copy(entry.begin(), entry.end(), at);
  held.step_held[step] = 1;
  return {at, length};
}

// The step a search takes after `step`, higher or lower in the file.
size_t NextStep(size_t step, bool higher) {
  // Past the held steps the count stays put rather than grow without end.
  if (step >= kMostSteps) return step;
  return 2 * step + (higher ? 1 : 0);
}

IxSlots& Slots(Host& host, int f, int site) {
  if (f < 0 || f > SortedKeysState::kMaxFile) RaiseError(kSubscriptOutOfRange, site);
  return State(host).files[size_t(f)];
}

// An IX file under its number, as a statement that names it sees it; the
// number becomes the line's file for IX and IXWAS.
struct IxFile {
  File& file;
  IxSlots& slots;
  SortedKeysState& state;
  KeyFilePages& pages;
  int64_t size;  // the file's length when the statement began
};

IxFile IxFileOf(Host& host, int f, File& file) {
  SortedKeysState& state = State(host);
  KeyFilePages& pages = state.pages[size_t(f)];
  FileStamp stamp = file.Stamp();
  CheckPages(state, pages, stamp);
  return {file, state.files[size_t(f)], state, pages, stamp.size};
}

IxFile NamedIxFile(Host& host, int site) {
  int f = WholeArgument(FetchArgument(host));
  IxSlots& slots = Slots(host, f, site);
  File& file = host.files.Require(f);
  // A number the file was not opened under with IXOPEN has no entry length.
  if (slots.length < 4) RaiseError(kBadFileMode, kSite + 1);
  if (host.interp.line) host.interp.line->ix_file = f;
  return IxFileOf(host, f, file);
}

int64_t EntryCount(const IxFile& ix) {
  return ix.size / ix.slots.length;
}

// Entry k, whole; a read outside the file is an error, never a short entry.
// The view lasts until the next read.
std::string_view ReadEntry(const IxFile& ix, int64_t k) {
  const int64_t length = ix.slots.length;
  if (k < 0) RaiseError(kBadRecordNumber, kSite + 2);
  if ((k + 1) * length > ix.size) RaiseError(kInputPastEnd, kSite + 3);
  std::string_view entry = ReadThroughPages(
      ix.state, ix.pages, [&]() -> const File& { return ix.file; }, k* length, size_t(length),
      ix.state.scratch);
  if (int64_t(entry.size()) < length) RaiseError(kInputPastEnd, kSite + 4);
  return entry;
}

int32_t EntryRecord(std::string_view entry) {
  return GetInt32(entry.data() + entry.size() - 4);
}

// Reads entry k as the current record.
int32_t ReadRecord(const IxFile& ix, int64_t k) {
  ix.slots.record = EntryRecord(ReadEntry(ix, k));
  return ix.slots.record;
}

int32_t Position(int64_t p) {
  if (p < -2147483648LL || p > 2147483647LL) RaiseError(kOverflow, kSite + 5);
  return int32_t(p);
}

void Move(Host& host, int site, int64_t (*to)(const IxFile&, int64_t count), bool counted) {
  IxFile ix = NamedIxFile(host, site);
  int64_t count = counted ? LongValue(FetchArgument(host), kSite + 6) : 0;
  ix.slots.previous = ix.slots.position;
  ix.slots.position = Position(to(ix, count));
  PushArgument(host, RecordText(ReadRecord(ix, ix.slots.position)));
}

// The header's entry length of a file that exists, checked against the
// file: an entry shorter than its record number, or a header longer than
// the file, is no IX file.
int32_t HeaderLength(const File& file) {
  const int64_t size = file.Length();
  std::string head = file.ReadAt(0, 4);
  if (head.size() < 4) RaiseError(kInputPastEnd, kSite + 7);
  int32_t length = GetInt32(head.data());
  if (length < 4) RaiseError(kBadFileMode, kSite + 8);
  if (length > size) RaiseError(kInputPastEnd, kSite + 9);
  return length;
}

std::string HeaderEntry(int32_t length) {
  std::string header(size_t(length), ' ');
  PutInt32(header.data(), length);
  return header;
}

std::string LineFileRecord(Host& host) {
  int f = host.interp.line ? host.interp.line->ix_file : 0;
  return RecordText(State(host).files[size_t(f)].record);
}

// The Linux path a name finds when each of its parts names an entry
// exactly as written; empty for a name this does not cover ("." or "..",
// blanks the drive view drops, another drive's current directory).
std::string ExactHostPath(const DriveMap& drives, std::string_view name) {
  char drive = drives.current_drive();
  if (name.size() >= 2 && name[1] == ':') {
    drive = char(UpperChar((unsigned char)name[0]));
    name.remove_prefix(2);
  }
  std::string path;
  if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
    path = drives.Root(drive);
  else if (drive == drives.current_drive())
    path = drives.CurrentHostDirectory();
  else
    return {};
  for (size_t i = 0; i <= name.size();) {
    size_t j = std::min(name.find_first_of("\\/", i), name.size());
    std::string_view part = name.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.back() == ' ') return {};
    path += '/';
    path += part;
  }
  return path;
}

bool SameEntry(const FileStamp& now, const FileStamp& then) {
  return now.size >= 0 && now.inode == then.inode && now.device == then.device;
}

// Whether a name found before still finds the same file, with `stamp` the
// file's: `vouched` when the watch shows that nothing was written to it
// since the stamp was taken.
bool StillFinds(Host& host, KeyFileName& kept, FileStamp& stamp, bool& vouched) {
  if (!kept.kept || kept.view_changes != host.drives.changes()) return false;
  if (kept.watch.watching()) {
    switch (kept.watch.Check()) {
      case NameWatch::News::kNothing:
        stamp = kept.stamp;
        vouched = true;
        return true;
      case NameWatch::News::kWritten:
        // The same file, written to: its pages are weighed by a new stamp.
        stamp = StampOfEntry(kept.host);
        if (!SameEntry(stamp, kept.stamp)) return false;
        kept.stamp = stamp;
        return true;
      case NameWatch::News::kMoved:
        return false;
    }
  }
  for (const auto& [path, then] : kept.entries) {
    stamp = StampOfEntry(path);
    if (!SameEntry(stamp, then)) return false;
  }
  return !kept.entries.empty();  // the last entry is the file
}

// Finds a header-less key file's name (".IX" added when it has no
// extension): none when there is no such file, else where the name is
// kept, with the file's stamp in `stamp`. A name whose every part names an
// entry exactly as written finds the same file for as long as each of
// those entries is the one it was and no CHDIR has come between, so the
// drive view is not searched again for it; any other name is searched
// every time. Where the way to the file can be watched, the watch answers
// for the entries and for the file's bytes (`vouched`: nothing has been
// written to it since the stamp), else each entry is looked at again.
KeyFileName* FindKeyFile(Host& host, std::string_view argument, FileStamp& stamp, bool& vouched) {
  SortedKeysState& state = State(host);
  vouched = false;
  KeyFileName* kept = nullptr;
  for (KeyFileName& k : state.key_files)
    if (k.used && k.name == argument) kept = &k;
  if (kept && StillFinds(host, *kept, stamp, vouched)) {
    kept->last_use = ++state.key_file_uses;
    return kept;
  }
  if (kept) {
    kept->kept = false;
    kept->watch.Stop();
    kept->entries.clear();
  }
  std::string name(argument);
  if (name.find('.') == std::string::npos) name += ".IX";
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (!path.exists) return nullptr;
  if (!kept) {
    // The name used longest ago gives way.
    kept = &state.key_files[0];
    for (KeyFileName& k : state.key_files)
      if (k.last_use < kept->last_use) kept = &k;
    kept->kept = false;
    kept->watch.Stop();
    kept->entries.clear();
  }
  kept->used = true;
  kept->name = argument;
  kept->last_use = ++state.key_file_uses;
  kept->view_changes = host.drives.changes();
  kept->host = path.host;
  if (kept->pages_host != path.host) {
    DropPages(state, kept->pages);
    kept->pages_host = path.host;
  }
  stamp = StampOfPath(path.host);
  const std::string root =
      host.drives.Root(name.size() >= 2 && name[1] == ':' ? name[0] : host.drives.current_drive());
  if (path.is_null_device || root.empty() || ExactHostPath(host.drives, name) != path.host ||
      path.host.size() <= root.size() + 1 || path.host.compare(0, root.size(), root) != 0 ||
      path.host[root.size()] != '/')
    return kept;
  std::string real;
  if (state.watch_names && kept->watch.Start(path.host)) {
    // Looked at once the watch is on, so that no change can fall between.
    FileStamp now = StampOfEntry(path.host);
    if (now.size < 0 || RealPath(path.host, real) != 0 || real != path.host) {
      kept->watch.Stop();
      return kept;
    }
    kept->kept = true;
    kept->stamp = now;
    stamp = now;
    return kept;
  }
  for (size_t i = path.host.find('/', root.size() + 1);; i = path.host.find('/', i + 1)) {
    std::string entry = path.host.substr(0, i);
    FileStamp then = StampOfEntry(entry);
    if (then.size < 0) {
      kept->entries.clear();
      return kept;
    }
    kept->entries.emplace_back(std::move(entry), then);
    if (i == std::string::npos) break;
  }
  // A link can come to point elsewhere while every entry on the way stays
  // the same: a name through one is searched every time. Asked after the
  // stamps were taken, so that a link made since shows as a changed entry.
  if (RealPath(path.host, real) != 0 || real != path.host) {
    kept->entries.clear();
    return kept;
  }
  kept->kept = true;
  stamp = kept->entries.back().second;
  return kept;
}

// A header-less key file as one statement reads it: opened when a page
// it needs is not held from before, and closed when the statement ends.
class KeyFile {
 public:
  // size() is -1 when the name is not there (opening it would create it).
  KeyFile(Host& host, std::string_view name) : state_(State(host)) {
    FileStamp stamp;
    bool vouched = false;
    kept_ = FindKeyFile(host, name, stamp, vouched);
    if (!kept_) return;
    // Pages held since the watch began are as the file is.
    if (!vouched) CheckPages(state_, kept_->pages, stamp);
    size_ = stamp.size;
  }
  int64_t size() const { return size_; }
  KeyFilePages& pages() { return kept_->pages; }
  // The view lasts until the next read.
  std::string_view Read(int64_t offset, size_t count) {
    return ReadThroughPages(
        state_, kept_->pages,
        [&]() -> const File& {
          if (!file_) file_ = File::Open(kept_->host, FileMode::kInput);
          return *file_;
        },
        offset, count, state_.scratch);
  }

 private:
  SortedKeysState& state_;
  KeyFileName* kept_ = nullptr;
  int64_t size_ = -1;
  std::unique_ptr<File> file_;
};

// UpperChar of every byte, looked up rather than called for each byte of
// each entry a search compares.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = UpperChar((unsigned char)c);
    return t;
  }();
  return table;
}

// The bytes of a header-less file's entry as OFIND compares them: its key
// upper-cased, then the record number's bytes, zeros past the end of the
// file. `raw`: the bytes are the file's own, whole, their key still to be
// upper-cased where it is compared.
struct KeyEntry {
  std::string_view bytes;
  bool raw = false;
};

// Entry i of a header-less file, the view lasting until the next read. The
// count of entries can be fractional, so i is rounded as a record number
// is (halves to even); before the first entry is an error. A whole entry
// is left where it is held; a part one is completed in `entry`.
KeyEntry ReadKeyEntry(KeyFile& file, int key_length, double i, std::string& entry,
                      bool whole_as_is = true) {
  const size_t width = size_t(key_length), length = width + 4;
  const double n = std::nearbyint(i);
  if (n < 1) RaiseError(kBadRecordNumber, kSite + 90);
  std::string_view bytes = file.Read((int64_t(n) - 1) * int64_t(length), length);
  if (whole_as_is && bytes.size() == length) return {bytes, true};
  entry.assign(length, '\0');
  const std::array<unsigned char, 256>& upper = UpperTable();
  const size_t have = std::min(bytes.size(), width);
  for (size_t j = 0; j < have; ++j) entry[j] = char(upper[(unsigned char)bytes[j]]);
  if (bytes.size() > width)
    std::copy(bytes.begin() + std::ptrdiff_t(width), bytes.end(),
              entry.begin() + std::ptrdiff_t(width));
  return {entry, false};
}

// Where `text` lies against an entry's key of `width` bytes: 0 when the key
// begins with it, else the sign of comparing it with the key less its
// trailing blanks.
template <bool kRaw>
int KeyOrder(std::string_view text, const char* key, size_t width) {
  const std::array<unsigned char, 256>& upper = UpperTable();
  const size_t common = std::min(text.size(), width);
  for (size_t i = 0; i < common; ++i) {
    const unsigned char t = (unsigned char)text[i];
    const unsigned char k = kRaw ? upper[(unsigned char)key[i]] : (unsigned char)key[i];
    if (t == k) continue;
    // Past the key's last non-blank the text is the longer one.
    for (size_t j = i; j < width; ++j)
      if (key[j] != ' ') return t < k ? -1 : 1;
    return 1;
  }
  return text.size() <= width ? 0 : 1;
}

int KeyOrder(std::string_view text, KeyEntry entry, size_t width) {
  return entry.raw ? KeyOrder<true>(text, entry.bytes.data(), width)
                   : KeyOrder<false>(text, entry.bytes.data(), width);
}

// Whether the key, blank-padded to the text's length, begins with the text.
bool PaddedKeyBegins(KeyEntry entry, size_t width, std::string_view text) {
  const std::array<unsigned char, 256>& upper = UpperTable();
  const size_t common = std::min(width, text.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char k = (unsigned char)entry.bytes[i];
    if ((unsigned char)text[i] != (entry.raw ? upper[k] : k)) return false;
  }
  return text.find_first_not_of(' ', common) == std::string_view::npos;
}

}  // namespace

void StatementIxopen(Host& host) {
  std::string name = FetchArgument(host);
  std::string variable = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  int f = host.files.FreeNumber();
  AssignVariable(host, variable, NumberText(f, 7));
  FetchArgument(host);  // the variable's old value is not used
  IxSlots& slots = Slots(host, f, kSite + 10);
  slots = IxSlots{};
  DropPages(State(host), State(host).pages[size_t(f)]);
  // Opening a name that is not there would leave an empty file behind,
  // which no IX statement could use and IXSTITCH would not start afresh.
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (!path.exists) RaiseError(kFileNotFound, kSite + 11);
  auto file = File::Open(path.host, FileMode::kBinary);
  int32_t length = HeaderLength(*file);
  host.files.Put(f, std::move(file));
  slots.length = length;
  if (host.interp.line) host.interp.line->ix_file = f;
}

void StatementIxclose(Host& host) {
  std::string variable = ArgumentsLeft(host) ? NextArgumentWord(host) : std::string();
  int f = WholeArgument(FetchArgument(host));
  IxSlots& slots = Slots(host, f, kSite + 15);
  host.files.Close(f);
  DeleteVariable(host, UpperText(variable));
  slots = IxSlots{};
  DropPages(State(host), State(host).pages[size_t(f)]);
}

void StatementIxtop(Host& host) {
  Move(
      host, kSite + 20, [](const IxFile&, int64_t) -> int64_t { return 1; }, false);
}

void StatementIxlast(Host& host) {
  Move(
      host, kSite + 25, [](const IxFile& ix, int64_t) { return EntryCount(ix) - 1; }, false);
}

void StatementIxnext(Host& host) {
  Move(
      host, kSite + 30, [](const IxFile& ix, int64_t) { return int64_t(ix.slots.position) + 1; },
      false);
}

void StatementIxprev(Host& host) {
  Move(
      host, kSite + 35, [](const IxFile& ix, int64_t) { return int64_t(ix.slots.position) - 1; },
      false);
}

void StatementIxskip(Host& host) {
  Move(
      host, kSite + 40,
      [](const IxFile& ix, int64_t count) { return int64_t(ix.slots.position) + count; }, true);
}

void StatementIxeof(Host& host) {
  IxFile ix = NamedIxFile(host, kSite + 45);
  PushArgument(host, ix.slots.position == EntryCount(ix) - 1 ? "-1" : "0");
}

void StatementIxbof(Host& host) {
  IxFile ix = NamedIxFile(host, kSite + 50);
  PushArgument(host, ix.slots.position == 1 ? "-1" : "0");
}

void StatementIx(Host& host) {
  PushArgument(host, LineFileRecord(host));
}

void StatementIxwas(Host& host) {
  int f = host.interp.line ? host.interp.line->ix_file : 0;
  IxSlots& slots = State(host).files[size_t(f)];
  if (slots.previous <= 0) {
    PushArgument(host, "0");
    return;
  }
  if (slots.length < 4) RaiseError(kBadFileMode, kSite + 55);
  IxFile ix = IxFileOf(host, f, host.files.Require(f));
  slots.position = slots.previous;
  PushArgument(host, RecordText(ReadRecord(ix, slots.position)));
}

void StatementRest(Host& host) {
  State(host).resume = true;
}

void StatementIxscan(Host& host) {
  IxFile ix = NamedIxFile(host, kSite + 60);
  std::string text = UpperText(FetchArgument(host));
  if (text.empty()) {
    PushArgument(host, "0");
    return;
  }
  SortedKeysState& state = State(host);
  int64_t k = 1;
  if (state.resume) {
    state.resume = false;
    k = int64_t(ix.slots.position) + 1;
  }
  const size_t length = size_t(ix.slots.length);
  // Entries are read a block at a time; the search and the key poll still
  // go entry by entry.
  const int64_t per_block = int64_t(std::max<size_t>(1, kChunk / length));
  std::string block;
  int64_t block_first = 0, block_entries = 0;
  for (; k < EntryCount(ix); ++k) {
    if (k < block_first || k >= block_first + block_entries) {
      block_first = k;
      block_entries = std::min(per_block, EntryCount(ix) - k);
      block = ix.file.ReadAt(k * int64_t(length), size_t(block_entries) * length);
      block_entries = int64_t(block.size() / length);
      if (block_entries == 0) break;  // the file shrank under the scan
    }
    std::string_view entry(block.data() + size_t(k - block_first) * length, length);
    if (entry.find(text) != std::string_view::npos) {
      ix.slots.previous = ix.slots.position;
      ix.slots.position = Position(k);
      ix.slots.record = EntryRecord(entry);
      PushArgument(host, RecordText(ix.slots.record));
      return;
    }
    if (KeyWaiting(host) && ReadKey(host) == std::string(1, kEsc)) break;
  }
  PushArgument(host, "0");
}

void StatementIxfind(Host& host) {
  IxFile ix = NamedIxFile(host, kSite + 65);
  std::string text = UpperText(FetchArgument(host));
  if (text.empty()) return;
  IxSlots& slots = ix.slots;
  slots.previous = slots.position;
  const int64_t total = EntryCount(ix);  // entries with the header
  // p counts from 1 for the header: entry p - 1 is read.
  int64_t p = total / 2, step = p;
  int misses = 0;
  bool found = false;
  const size_t length = size_t(ix.slots.length);
  for (size_t node = 1;;) {
    step = (step - 1) / 2 + 1;
    p = std::min(std::max<int64_t>(p, 1), total);
    std::string_view entry =
        StepEntry(ix.pages, ix.size, length, node, [&] { return ReadEntry(ix, p - 1); });
    // One comparison tells both whether the entry begins with the text
    // and on which side of it the text lies.
    const size_t common = std::min(text.size(), entry.size());
    int order = std::char_traits<char>::compare(text.data(), entry.data(), common);
    if (order == 0) {
      if (text.size() <= entry.size()) {
        found = true;
        break;
      }
      order = 1;
    }
    if (order > 0) p += step;
    if (order < 0) p -= step;
    node = NextStep(node, order > 0);
    if (step <= 1 && ++misses == 3) break;
  }
  if (!found) {
    slots.position = slots.previous;
    PushArgument(host, "0");
    return;
  }
  // Back to the first of several entries that begin with the text.
  while (p > 1) {
    --p;
    if (!ReadEntry(ix, p - 1).starts_with(text)) {
      ++p;
      break;
    }
  }
  int32_t record = ReadRecord(ix, p - 1);
  // The entry before the match, so that IXNEXT reads the match.
  slots.position = Position(p - 2);
  PushArgument(host, RecordText(record));
}

void StatementIxstitch(Host& host) {
  std::string name = FetchArgument(host);
  std::string key = FetchArgument(host);
  int32_t record = int32_t(LongValue(FetchArgument(host), kSite + 70));
  bool has_length = ArgumentsLeft(host);
  int length = has_length ? WholeArgument(FetchArgument(host)) : 0;
  const bool new_length = has_length && length >= 4;
  ResolvedPath path = host.drives.ResolveForFile(name);
  if (!path.exists && !new_length) RaiseError(kIllegalFunctionCall, kSite + 71);
  auto file = File::Open(path.host, FileMode::kBinary);
  // Another node may append at the same moment: the header is read and the
  // entry added under one lock. An empty file is new: another node may
  // have created it and not yet have its lock.
  FileLock lock(*file, LockKind::kExclusive);
  int64_t end = file->Length();
  int32_t entry_length;
  if (end == 0) {
    if (!new_length) RaiseError(kIllegalFunctionCall, kSite + 73);
    entry_length = int32_t(length);
    file->WriteAt(0, HeaderEntry(entry_length));
    end = entry_length;
  } else {
    entry_length = HeaderLength(*file);
  }
  key.resize(size_t(entry_length) - 4, ' ');
  std::string entry = key + RecordData(record);
  file->WriteAt(end, entry);
}

void StatementIxcreate(Host& host) {
  std::string name = FetchArgument(host);
  std::string reference = UpperText(ArgumentsLeft(host) ? NextArgumentWord(host) : std::string());
  FetchArgument(host);  // the field's value is not used
  size_t dot = reference.find('.');
  std::string record_name = reference.substr(0, dot);
  if (record_name.empty()) RaiseError(kInvalidMapField, kSite + 80);
  std::string field = dot == std::string::npos ? std::string() : reference.substr(dot + 1);
  int descriptor_slot = host.variables.Find(field + "$" + record_name);
  if (descriptor_slot == 0) RaiseError(kInvalidMapField, kSite + 81);
  std::string descriptor(host.variables.values[size_t(descriptor_slot)].text());
  if (descriptor.size() < 4) RaiseError(kInvalidMapField, kSite + 82);
  const int offset = GetInt16(descriptor.data());
  const int width = GetInt16(descriptor.data() + 2);
  int record_slot = host.variables.Find(record_name);
  if (record_slot == 0) RaiseError(kInvalidMapField, kSite + 83);
  const size_t record_length = host.variables.values[size_t(record_slot)].size();
  // No entry can be taken from an empty record or from before its start.
  if (record_length == 0 || offset < 1 || width < 0) RaiseError(kInvalidMapField, kSite + 84);

  File& data = host.files.Require(WholeArgument(FetchArgument(host)));
  const int32_t entry_length = int32_t(width) + 4;
  ResolvedPath path = host.drives.ResolveForFile(name);
  auto index = File::Open(path.host, FileMode::kOutput);
  index->WriteAt(0, std::string(size_t(entry_length), '\0'));  // the header comes last

  const int64_t count = data.Length() / int64_t(record_length);
  if (count > 2147483647) RaiseError(kOverflow, kSite + 85);
  std::string directory = path.host.substr(0, path.host.find_last_of('/') + 1);
  if (directory.empty()) directory = ".";
  ExternalSort sorted(directory, size_t(entry_length), 0, size_t(entry_length),
                      State(host).sort_budget);
  const size_t from = size_t(offset) - 1;
  const int64_t per_chunk = int64_t(std::max<size_t>(1, kChunk / record_length));
  std::string chunk, entry(size_t(entry_length), ' '), last;
  for (int64_t r = 1; r <= count;) {
    int64_t n = std::min(per_chunk, count - r + 1);
    chunk = data.ReadAt((r - 1) * int64_t(record_length), size_t(n) * record_length);
    n = int64_t(chunk.size() / record_length);
    if (n == 0) break;  // the file shrank while it was read
    for (int64_t i = 0; i < n; ++i, ++r) {
      std::string_view rec(chunk.data() + size_t(i) * record_length, record_length);
      // A field reaching past the record is blank there, as a short key is.
      std::string_view key = from < rec.size() ? rec.substr(from, size_t(width)) : "";
      std::fill(entry.begin(), entry.end() - 4, ' ');
      std::copy(key.begin(), key.end(), entry.begin());
      PutInt32(entry.data() + width, int32_t(r));
      sorted.Add(entry);
    }
    last.assign(chunk, size_t(n - 1) * record_length, record_length);
  }

  std::string out;
  out.reserve(kChunk + size_t(entry_length));
  int64_t at = entry_length;
  ExternalSort::Reader reader = sorted.Read();
  for (const char* e = reader.Next(); e; e = reader.Next()) {
    out.append(e, size_t(entry_length));
    if (out.size() >= kChunk) {
      index->WriteAt(at, out);
      at += int64_t(out.size());
      out.clear();
    }
  }
  if (!out.empty()) index->WriteAt(at, out);
  index->WriteAt(0, HeaderEntry(entry_length));
  // The record holds the last record read, as after reading each in turn.
  if (!last.empty()) host.variables.values[size_t(record_slot)] = Value(std::move(last));
}

void StatementOfind(Host& host) {
  SortedKeysState& state = State(host);
  const Value name = FetchValue(host);
  const Value search_value = FetchValue(host);
  int key_length = WholeArgument(FetchValue(host).text());
  if (key_length < 0) RaiseError(kIllegalFunctionCall, kSite + 95);
  state.old_file = name.text();
  state.old_key_length = key_length;
  std::string& search = state.search;
  search = search_value.text();
  const std::array<unsigned char, 256>& upper = UpperTable();
  for (char& c : search) c = char(upper[(unsigned char)c]);
  const int64_t length = int64_t(key_length) + 4;
  KeyFile file(host, name.text());
  if (file.size() < length) {
    PushArgument(host, RecordText(0));
    return;
  }
  std::string buffer;
  const size_t width = size_t(key_length);
  const size_t held_steps = HeldSteps(size_t(length));
  const double n = double(file.size()) / double(length);
  double p = std::floor(n / 2);
  int64_t step = int64_t(p);
  int misses = 0;
  for (size_t node = 1;;) {
    step = (step - 1) / 2 + 1;
    p = std::min(std::max(p, 1.0), n);
    // The first steps are held upper-cased; later ones are compared where
    // their page is held.
    KeyEntry entry =
        node < held_steps
            ? KeyEntry{StepEntry(
                           file.pages(), file.size(), size_t(length), node,
                           [&] { return ReadKeyEntry(file, key_length, p, buffer, false).bytes; }),
                       false}
            : ReadKeyEntry(file, key_length, p, buffer);
    const int order = KeyOrder(search, entry, width);
    if (order == 0) break;
    if (order > 0) p += double(step);
    if (order < 0) p -= double(step);
    node = NextStep(node, order > 0);
    if (step <= 1 && ++misses == 3) {
      PushArgument(host, RecordText(0));
      return;
    }
  }
  // Back to the first entry with the key; an absent one there ends the walk.
  while (p != 1) {
    p -= 1;
    KeyEntry entry = ReadKeyEntry(file, key_length, p, buffer);
    if (!PaddedKeyBegins(entry, width, search)) {
      p += 1;
      break;
    }
    if (EntryRecord(entry.bytes) == 0) break;
  }
  int32_t record = EntryRecord(ReadKeyEntry(file, key_length, p, buffer).bytes);
  if (record == 0) {
    PushArgument(host, RecordText(0));
    return;
  }
  state.old_position = Position(int64_t(std::nearbyint(p)));
  PushArgument(host, RecordText(record));
}

void StatementOskip(Host& host) {
  SortedKeysState& state = State(host);
  int64_t count = LongValue(FetchArgument(host), kSite + 96);
  state.old_position = Position(int64_t(state.old_position) + count);
  KeyFile file(host, state.old_file);
  if (file.size() < int64_t(state.old_key_length) + 4) {
    PushArgument(host, RecordText(0));
    return;
  }
  std::string entry;
  PushArgument(host,
               RecordText(EntryRecord(
                   ReadKeyEntry(file, state.old_key_length, state.old_position, entry).bytes)));
}

}  // namespace vortan
