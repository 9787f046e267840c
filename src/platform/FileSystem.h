// Whole entries of the Linux file system, by host path: what kind an entry
// is, its real path, and deleting, renaming, making and removing them. Each
// returns the system's error number (0 on success), so the statement that
// asked decides what a failure means to a script. Whether a path is a
// directory is asked of IsDirectory in platform/Spawn.h.
#pragma once

#include <string>

namespace vortan {

// True for a symbolic link itself, whatever it points at.
bool IsSymbolicLink(const std::string& path);
// The path with every link and "." or ".." resolved; the entry must exist.
int RealPath(const std::string& path, std::string& real);

int DeleteFile(const std::string& path);
// As DeleteFile, but a file already gone is as good as deleted.
int DeleteFileIfPresent(const std::string& path);
int RenameEntry(const std::string& from, const std::string& to);
int MakeDirectory(const std::string& path);
int RemoveDirectory(const std::string& path);
// What a failed MakeDirectory or RemoveDirectory says: the name is taken,
// or the directory still holds entries or is in use.
bool EntryExists(int error);
bool DirectoryInUse(int error);

}  // namespace vortan
