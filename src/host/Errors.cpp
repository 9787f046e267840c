// The error table.
#include "host/Errors.h"

namespace vortan {

// Turns a run-time error code into its fixed message by walking a static table from the top and
// returning at the first match. The last entry, 999, matches whatever code reaches it, so a new
// code has to go above it or it will not be found. Zero, negative and unlisted codes therefore
// still get a text.
std::string ErrorMessage(int code) {
  struct Entry {
    int code;
    const char* message;
  };
  // In search order: 1 upward to 206, then 100 to 105, then 999, which
  // ends the search.
  static const Entry kTable[] = {
      {1, "Normal Exit"},
      {2, "No response from modem"},
      {3, "Return Without GOSUB"},
      {4, "Out Of Data"},
      {5, "Illegal Function Call"},
      {6, "OverFlow"},
      {7, "Out Of Memory"},
      {9, "Subscript Out Of Range"},
      {10, "Duplicate Definition"},
      {11, "Division By Zero"},
      {13, "Type Mismatch"},
      {14, "Out Of String Space"},
      {15, "String Too Long"},
      {19, "No RESUME"},
      {20, "Resume Without Error"},
      {24, "Device Time Out"},
      {25, "Device Fault"},
      {27, "Out Of Paper"},
      {50, "Field Overflow"},
      {51, "Internal Error"},
      {52, "Bad File Number"},
      {53, "File Not Found"},
      {54, "Bad File Mode"},
      {55, "File Already Open"},
      {57, "Device IO Error"},
      {58, "File Already Exists"},
      {61, "Disk Full"},
      {62, "Input Past End"},
      {63, "Bad Record Number"},
      {64, "Bad File Name"},
      {67, "Too Many Files"},
      {68, "Device Unavailable"},
      {69, "Com Buffer Overflow"},
      {70, "Permission Denied"},
      {71, "Disk Not Ready"},
      {72, "Disk Media Error"},
      {74, "Rename Across Disks"},
      {75, "Path File Access Error"},
      {76, "Path Not Found"},
      {99, "System exit"},
      {199, "System abort"},
      {201, "Out Of Stack Space"},
      {203, "Mismatched Commons"},
      {204, "Mismatched Options"},
      {205, "Mismatched Revisions"},
      {206, "Invalid Program File"},
      {100, "Invalid Line Number in GOSUB,GOTO,RETURN"},
      {101, "Bad arithmetic syntax"},
      {102, "Mismatched parenthesis"},
      {103, "Invalid MAP field"},
      {104, "Vortan stack overflow"},
      {105, "Lost Carrier"},
      {999, "Unknown Error!  Contact Developer!"},
  };
  // Code 105 stops at "Lost Carrier", one entry before the end; code 8, which is not listed, runs
  // past 7, 9 and all the rest and gets the 999 text.
  for (const Entry& e : kTable)
    if (e.code == code || e.code == 999) return e.message;
  // Gives the function a result after the loop, which the 999 entry otherwise ends.
  return "Unknown Error!  Contact Developer!";
}

}  // namespace vortan
