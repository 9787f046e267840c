// The program store: lines 0 to 1000 of the current script program, the
// loaders that fill it, the in-memory compilation of labels and one-line
// procedures, and saving and listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program/ProgramStoreState.h"

namespace vortan {

class File;
struct Host;

constexpr const char* kVersionTag = "VTN0098";  // `VersionTag`

void EnterLine(Host& host, const std::string& text);
void LoadProgram(Host& host, const std::string& name, bool start, bool precompile);
// Reads a source file into lines 1.. of the store, `first` being the line
// already read: a line ending in "_" joins the next, and one with a "{"
// gathers lines up to the "}". Sets the highest line; a line past the last
// raises 9 at `site`.
void ReadSourceLines(Host& host, File& file, std::string first, int site);
// Compiles lines 1.. of `lines` in place; `library` numbers literals from 219.
void CompileStore(Host& host, std::vector<std::string>& lines, bool library = false);
void CompileProgramStore(Host& host);
// The first line from `from` upward that begins with `label`, compared
// without regard to case over the label's length; -1 when none does or
// the label is empty.
int FindLabelLine(const ProgramStore& store, std::string_view label, int from);
// FindLabelLine from line 0, as a jump looks: the answer for a label is
// kept until the store changes.
int JumpLabelLine(ProgramStore& store, std::string_view label);
void SaveProgram(Host& host, const std::string& name);
void ListProgram(Host& host, int from, int to);
std::string DefaultExtension(const Host& host);
void EmptyStore(Host& host);
// The program name (session text 3).
std::string& ProgramName(Host& host);

}  // namespace vortan
