// Drive letters, current directories and case-insensitive name lookup.
#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Spawn.h"
#include "platform/Trim.h"

namespace vortan {

namespace {

constexpr int kSite = 9000;

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Only ASCII letters fold; bytes above 127 must be equal, so the host's locale plays no part.
bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// lstat does not follow links, so a dangling link counts as existing and reaches the link check in
// Resolve.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Finds the entry of `dir` whose name equals `name` without regard to case;
// an exact match wins over a case-folded one.
bool FindEntry(const std::string& dir, const std::string& name, std::string& found) {
  if (Exists(dir + "/" + name)) {
    found = name;
    return true;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  // When several names differ only in case, the first one readdir delivers wins, and that order is
  // not defined.
  while (dirent* e = ::readdir(d)) {
    if (SameName(name, e->d_name)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// The real path, or the path itself when it cannot be resolved.
std::string RealOrSame(const std::string& p) {
  std::string real;
  return RealPath(p, real) == 0 ? real : p;
}

// The slash test keeps siblings out: with root "/srv/a", "/srv/a/x" is within but "/srv/ab" is
// not, as its character 6 is "b". A root of "/" already ends in the slash and needs its own case.
bool Within(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// A path that cannot be resolved counts as outside here, while RealOrSame would hand it back
// unchanged.
bool ResolvesInside(const std::string& path, const std::string& root) {
  std::string real;
  return RealPath(path, real) == 0 && Within(real, root);
}

}  // namespace

std::string UpperFileName(std::string name) {
  for (char& c : name) c = UpperAscii(c);
  return name;
}

DriveMap::DriveMap(std::string start_dir, std::function<std::string(const std::string&)> env) {
  for (int i = 0; i < 26; ++i) {
    std::string var = std::string("VORTAN_DRIVE_") + char('A' + i);
    std::string v = env ? env(var) : std::string();
    // Roots are kept as real paths where they resolve, because Within later compares them with
    // real paths as plain text.
    if (!v.empty()) roots_[i] = RealOrSame(v);
  }
  if (roots_['C' - 'A'].empty()) roots_['C' - 'A'] = RealOrSame(start_dir);
}

// The range test must come before the index, since any character may be passed.
bool DriveMap::IsMapped(char drive) const {
  drive = UpperAscii(drive);
  return drive >= 'A' && drive <= 'Z' && !roots_[drive - 'A'].empty();
}

std::string DriveMap::Root(char drive) const {
  drive = UpperAscii(drive);
  if (drive < 'A' || drive > 'Z') return {};
  return roots_[drive - 'A'];
}

// Works on text alone, without touching the disk. With C: current in GAMES, "..\DATA\X" starts
// from {GAMES}, drops it and gives {DATA, X}; "D:X" starts from D's own current directory.
DriveMap::Split DriveMap::SplitPath(const std::string& dos_path) const {
  for (unsigned char c : dos_path)
    if (c < 32) throw RunError{64, kSite + 1};
  Split s{current_drive_, {}};
  std::string rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    char d = UpperAscii(rest[0]);
    if (d < 'A' || d > 'Z') throw RunError{64, kSite + 2};
    s.drive = d;
    rest = rest.substr(2);
    // A bare unmapped drive such as "Q:" gives 68, one with a path behind it, "Q:\X", gives 76.
    if (!IsMapped(d)) throw RunError{rest.empty() ? 68 : 76, kSite + 3};
  }
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  if (!absolute) s.parts = current_[s.drive - 'A'];
  size_t i = 0;
  // The last part sets i to one past the size, which ends the loop; an empty rest takes one pass
  // and adds nothing.
  while (i <= rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string::npos) j = rest.size();
    std::string part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root ".." has no effect, so the parts can never climb above the drive's directory.
      if (!s.parts.empty()) s.parts.pop_back();
      continue;
    }
    // DOS ignores trailing dots and blanks of a name.
    part = std::string(TrimTrailingBlanks(part));
    if (part.empty()) continue;
    s.parts.push_back(part);
  }
  return s;
}

// The drive must already be an upper-case letter, as it indexes the table unchecked.
std::string DriveMap::Join(char drive, const std::vector<std::string>& parts) const {
  std::string p = roots_[drive - 'A'];
  for (auto& part : parts) p += "/" + part;
  return p;
}

ResolvedPath DriveMap::Resolve(const std::string& dos_path) const {
  ResolvedPath r;
  std::string upper = UpperFileName(dos_path);
  // The null device is recognised before the path is split, so "C:\ANY\NUL" works whether or not
  // that directory exists.
  if (upper == "NUL" || upper == "NUL:" ||
      (upper.size() > 4 && upper.compare(upper.size() - 4, 4, "\\NUL") == 0)) {
    r.host = "/dev/null";
    r.exists = r.parent_exists = r.is_null_device = true;
    return r;
  }
  Split s = SplitPath(dos_path);
  std::string root = roots_[s.drive - 'A'];
  std::string path = root;
  bool all_exist = true;
  for (size_t k = 0; k < s.parts.size(); ++k) {
    std::string found;
    bool last = k + 1 == s.parts.size();
    if (all_exist && FindEntry(path, s.parts[k], found)) {
      path += "/" + found;
      // A symbolic link may point anywhere; only what stays inside the
      // drive's directory may be used. A link whose target is missing
      // cannot be checked, and a create through it could land outside.
      if (IsSymbolicLink(path) && !ResolvesInside(path, root)) throw RunError{76, kSite + 4};
      if (!Within(RealOrSame(path), root)) throw RunError{76, kSite + 9};
    } else {
      // Once a directory is missing, nothing below it is looked up. A missing last part leaves
      // all_exist alone, so it still tells whether the parent is there.
      if (!last) all_exist = false;
      path += "/" + UpperFileName(s.parts[k]);
      // A directory that cannot be listed hides its entries from the search
      // but not from a create: a dangling link under the upper-cased name
      // is refused as it would be when found.
      if (last && all_exist && IsSymbolicLink(path) && !ResolvesInside(path, root))
        throw RunError{76, kSite + 10};
      if (last) {
        r.host = path;
        r.parent_exists = all_exist;
        r.exists = false;
        return r;
      }
    }
  }
  r.host = path;
  r.exists = all_exist;
  r.parent_exists = all_exist;
  if (s.parts.empty()) r.exists = r.parent_exists = true;
  return r;
}

// Only the parent is required; whether the file itself exists is left to the caller, who may want
// to create it.
ResolvedPath DriveMap::ResolveForFile(const std::string& dos_path) const {
  ResolvedPath r = Resolve(dos_path);
  if (!r.parent_exists) throw RunError{76, kSite + 5};
  return r;
}

// A drive of 0 means the current one. The text ends in a backslash, as in "C:\GAMES\", so a name
// can be appended directly.
std::string DriveMap::CurrentDirectory(char drive) const {
  char d = drive ? UpperAscii(drive) : current_drive_;
  std::string s(1, d);
  s += ":\\";
  if (d >= 'A' && d <= 'Z')
    for (auto& part : current_[d - 'A']) s += UpperFileName(part) + "\\";
  return s;
}

std::string DriveMap::CurrentHostDirectory() const {
  return Join(current_drive_, current_[current_drive_ - 'A']);
}

// The new directory is stored only after every part has passed, so a failure leaves the old one in
// force. The current drive does not change, even when the path names another.
void DriveMap::ChangeDirectory(const std::string& dos_path) {
  Split s = SplitPath(dos_path);
  std::string path = roots_[s.drive - 'A'];
  std::vector<std::string> real;
  for (auto& part : s.parts) {
    std::string found;
    if (!FindEntry(path, part, found)) throw RunError{76, kSite + 6};
    path += "/" + found;
    if (!IsDirectory(path) || !Within(RealOrSame(path), roots_[s.drive - 'A']))
      throw RunError{76, kSite + 7};
    // The spelling on disk is kept, so that Join gives a host path that opens on a case-sensitive
    // file system.
    real.push_back(found);
  }
  current_[s.drive - 'A'] = real;
  ++changes_;
}

void DriveMap::ChangeDrive(char drive) {
  drive = UpperAscii(drive);
  if (!IsMapped(drive)) throw RunError{68, kSite + 8};
  current_drive_ = drive;
  ++changes_;
}

std::vector<DirectoryMatch> DriveMap::MatchEntries(const std::string& pattern,
                                                   bool directories) const {
  // The colon counts as a separator too: "C:*.TXT" splits into "C:" and "*.TXT".
  size_t cut = pattern.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  std::vector<DirectoryMatch> out;
  if (mask.empty()) return out;
  ResolvedPath where = Resolve(dir.empty() ? "." : dir);
  if (!where.exists || where.is_null_device || !IsDirectory(where.host)) return out;
  DIR* d = ::opendir(where.host.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !WildcardMatch(mask, name)) continue;
    std::string path = where.host + "/" + name;
    struct stat st;
    // stat follows links, so a link is judged by its target and a dangling one is left out.
    if (::stat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !(directories && S_ISDIR(st.st_mode))) continue;
    out.push_back({UpperFileName(name), path});
  }
  ::closedir(d);
  // readdir has no useful order; sorting by the upper-cased name makes the listing repeatable.
  std::sort(out.begin(), out.end(),
            [](const DirectoryMatch& a, const DirectoryMatch& b) { return a.name < b.name; });
  return out;
}

namespace {

void SplitName(const std::string& s, std::string& base, std::string& ext) {
  // The last dot divides the name: "A.B.C" gives "A.B" and "C", and ".profile" an empty base.
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) {
    base = s;
    ext.clear();
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

bool MatchPart(const std::string& pat, const std::string& name) {
  size_t i = 0;
  for (; i < pat.size(); ++i) {
    char p = UpperAscii(pat[i]);
    if (p == '*') return true;
    if (p == '?') {
      if (i >= name.size()) continue;  // "?" also matches the end of the part
      continue;
    }
    if (i >= name.size() || UpperAscii(name[i]) != p) return false;
  }
  return i >= name.size();
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return name != "." && name != "..";
  std::string pb, pe, nb, ne;
  SplitName(pattern, pb, pe);
  SplitName(name, nb, ne);
  // Both parts must match, so "*" alone, with its empty extension, takes "README" but not "A.TXT".
  return MatchPart(pb, nb) && MatchPart(pe, ne);
}

}  // namespace vortan
