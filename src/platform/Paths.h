// The DOS view of the Linux file system: drive letters mapped to
// directories, a current directory per drive, names matched without regard
// to case, new names created upper-cased, and no path able to leave the
// directory its drive is mapped to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vortan {

struct ResolvedPath {
  std::string host;     // the Linux path to open
  bool exists = false;  // the last component is present
  bool parent_exists = false;
  bool is_null_device = false;
};

// One entry found by a wild-card search.
struct DirectoryMatch {
  std::string name;  // upper-cased, as DIR shows it
  std::string host;  // the Linux path
};

class DriveMap {
 public:
  // `start_dir` is where the host started; `env` reads environment variables
  // (VORTAN_DRIVE_C, ...) so tests can supply their own.
  DriveMap(std::string start_dir, std::function<std::string(const std::string&)> env);

  // Resolves a DOS path. Raises 68 for an unmapped drive alone, 76 for a
  // path on one, 64 for a bad name, 76 for a path that would leave a drive.
  ResolvedPath Resolve(const std::string& dos_path) const;

  // Like Resolve, but the result must name an existing entry or its parent
  // directory must exist: raises 76 when a directory on the way is missing.
  ResolvedPath ResolveForFile(const std::string& dos_path) const;

  char current_drive() const { return current_drive_; }
  bool IsMapped(char drive) const;
  std::string Root(char drive) const;
  // "C:\SUB\" for the current directory of `drive` (0 for the current drive).
  std::string CurrentDirectory(char drive = 0) const;
  // The Linux path of the current directory of the current drive.
  std::string CurrentHostDirectory() const;
  // CHDIR: raises 76 when the directory does not exist.
  void ChangeDirectory(const std::string& dos_path);
  void ChangeDrive(char drive);
  // Counts CHDIR and drive changes: a name resolved under one count
  // resolves alike under it while the directories searched are unchanged.
  uint64_t changes() const { return changes_; }
  // The entries of the directory named by the part of `pattern` before its
  // last "\", "/" or ":" whose names match the rest (wild cards allowed):
  // regular files, and directories too when `directories`; sorted by name.
  std::vector<DirectoryMatch> MatchEntries(const std::string& pattern,
                                           bool directories = false) const;

 private:
  struct Split {
    char drive;
    std::vector<std::string> parts;  // normalised components below the root
  };
  Split SplitPath(const std::string& dos_path) const;
  std::string Join(char drive, const std::vector<std::string>& parts) const;

  std::array<std::string, 26> roots_;
  std::array<std::vector<std::string>, 26> current_;
  char current_drive_ = 'C';
  uint64_t changes_ = 0;
};

// Upper-cases a file name the DOS way (ASCII letters only).
std::string UpperFileName(std::string name);

// DOS wild-card match of one name against a pattern (8.3 parts matched
// separately, "*" fills the rest of its part, "?" one character or the end).
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace vortan
