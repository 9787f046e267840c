// On-line message files.
//
// File: on-line message directory + user name + ".OLM", a text file
//
//   line       content
//   each       "FROM " + sender + ":" + text, ended by CR LF
//
// Posting appends a line; delivery shows every line and deletes the file.
#include "term/OnlineMessages.h"

#include "host/Host.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Files.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "text/TextMarks.h"

namespace vortan {

namespace {

// How long each delivered message stands before the next.
constexpr double kMessageSeconds = 2;

}  // namespace

std::string OlmFileName(const Host& host, const std::string& user) {
  if (user.empty() || user.find("..") != std::string::npos) return {};
  for (unsigned char c : user)
    if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return {};
  return host.config.olm_directory + user + ".OLM";
}

bool PostOnlineMessage(Host& host, const std::string& user, const std::string& text) {
  std::string name = OlmFileName(host, user);
  if (name.empty()) return false;
  ResolvedPath path = host.drives.ResolveForFile(name);  // 76 when the directory is missing
  auto file = File::Open(path.host, FileMode::kAppend);
  file->Write("FROM " + host.session.entries[1] + ":" + text + "\r\n");
  return true;
}

bool DeliverMessages(Host& host) {
  // The caller's name is whatever the script stored: a name that is no
  // plain file name has no messages.
  std::string name = OlmFileName(host, host.session.entries[1]);
  if (name.empty()) return false;
  ResolvedPath path = host.drives.Resolve(name);
  if (!path.exists || path.is_null_device) return false;
  OutputText(host, "\a");
  if (host.output.terminal_mode != 0) OutputText(host, "\r\n");
  {
    auto file = File::Open(path.host, FileMode::kInput);
    while (!file->AtEnd()) {
      // Shown as PRINT shows it, but never run as a statement: a quote in
      // a message must not end the text and let the rest execute. The
      // message is a caller's, sender's name and all: nothing in it expands.
      std::string message = file->ReadLine();
      MarkedText line;
      line.Add("@SCP()@LOCATE(22,1)").Add(message, TextMarks::Whole(message.size())).Add("@RCP()");
      OutputText(host, std::move(line.text), line.marks);
      OutputText(host, "\r\n");
      Pause(host, kMessageSeconds);
    }
  }
  // Another node may have delivered them first.
  if (int err = DeleteFileIfPresent(path.host)) ThrowSystemError(err, 3802);
  return true;
}

}  // namespace vortan
