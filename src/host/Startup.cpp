// Start-up and configuration.
//
// VORTAN.CFG holds nine lines, each ended by CR LF, in this order:
// opening rate, modem parameters, chat file, on-line message directory,
// conference directory, COMMON file, mail directory, system prompt, and
// the statement executed when a caller connects.
#include "host/Startup.h"

#include <algorithm>
#include <memory>

#include "host/Host.h"
#include "host/Modem.h"
#include "host/RunLoop.h"
#include "interp/Interpreter.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Trim.h"
#include "program/TokenizedFile.h"
#include "term/Keys.h"
#include "term/Output.h"

namespace vortan {

namespace {

constexpr const char* kConfigFile = "VORTAN.CFG";

// RunDialog indexes this table with the menu digit less one, so the entries must keep the order in
// which the menu prints them. The chosen text is saved with its @ and ^ codes unexpanded, because
// the run loop passes it to OutputText at each prompt.
const char* kPromptTexts[] = {
    "@CHR(13)@CHR(10)OK@CHR(13)@CHR(10)",
    "^0^B^m^rHOST^m> ^w",
    "@CHR(13)@CHR(10)Command:",
    "@CHR(13)@CHR(10)@DOS()>",
    "@LOGOUT()",
};

// An empty string becomes a lone backslash, the root; a path that already ends in one is
// unchanged.
std::string WithBackslash(std::string s) {
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

// The question is placed between single quotes in a PROMPT statement, so it must not contain one
// itself. The fallback is not displayed on its own; each question has to mention it.
std::string Ask(Host& host, const std::string& question, const std::string& fallback) {
  ExecuteStatement(host, "PROMPT '" + question + "'");
  std::string answer = ReadLine(host);
  return answer.empty() ? fallback : answer;
}

// Answers go straight into host.config, so start-up carries on with them and does not read the new
// file back.
void RunDialog(Host& host) {
  HostConfig& c = host.config;
  OutputText(host, "^0@CHR(7)VORTAN.CFG not found.  You must create it now.\r\n");
  for (;;) {
    ExecuteStatement(host, "PRINT '1200 2400 4800 9600'");
    std::string rate = Ask(host, "Enter opening baud rate (default 2400) --> ", "2400");
    if (std::string("1200 2400 4800 9600").find(rate) != std::string::npos) {
      c.opening_baud = rate;
      break;
    }
  }
  c.modem_parameters = Ask(host, "Enter modem parameters (N,8,1,ME,FE,DT) --> ", "N,8,1,ME,FE,DT");
  c.chat_file = Ask(host, "Chat file path\\name (default is \\CHAT.RAF) --> ", "\\CHAT.RAF");
  c.olm_directory =
      WithBackslash(Ask(host, "OLM Directory (i.e. F:\\OLM\\   default is root) --> ", "\\"));
  c.conference_directory =
      WithBackslash(Ask(host, "CONFERENCE Directory (default is root) --> ", "\\"));
  c.common_file = Ask(host, "COMMON variable file (default is COMMON.VAR) --> ", "COMMON.VAR");
  c.mail_directory = WithBackslash(Ask(host, "MAIL Directory (default is root) --> ", "\\"));
  for (;;) {
    ExecuteStatement(host, "PRINT 'Default system prompt:'");
    ExecuteStatement(host, "PRINT '1) OK (like gwbasic)'");
    ExecuteStatement(host, "PRINT '2)^0^B^m{^rHOST^m}> ^0'");
    ExecuteStatement(host, "PRINT '3) Command:'");
    ExecuteStatement(host, "PRINT '4) C:\\> (like dos)'");
    ExecuteStatement(host,
                     "PRINT '5) No prompt - automatically log out user if prompt is displayed.'");
    ExecuteStatement(host, "PROMPT 'Select --> '");
    std::string choice = ReadLine(host);
    // Exactly one digit from 1 to 5 is accepted, which keeps the table index within 0 to 4;
    // anything else shows the menu again.
    if (choice.size() == 1 && choice[0] >= '1' && choice[0] <= '5') {
      c.system_prompt = kPromptTexts[choice[0] - '1'];
      break;
    }
  }
  c.connect_command =
      Ask(host, "Execute on CONNECT (END=cmd mode) (default=GO MAIN) --> ", "RUN 'MAIN'");
  // The file is opened only after the last answer, so a dialog broken off earlier leaves none
  // behind and the next start asks again. The nine lines must be written in the order of the
  // fields array in ReadConfiguration.
  ResolvedPath path = host.drives.ResolveForFile(kConfigFile);
  auto file = File::Open(path.host, FileMode::kOutput);
  file->Write(c.opening_baud + "\r\n" + c.modem_parameters + "\r\n" + c.chat_file + "\r\n" +
              c.olm_directory + "\r\n" + c.conference_directory + "\r\n" + c.common_file + "\r\n" +
              c.mail_directory + "\r\n" + c.system_prompt + "\r\n" + c.connect_command + "\r\n");
}

// Returns at most `length` characters after the first occurrence. A missing option and one at the
// very end of the tail both give an empty string.
std::string OptionValue(const std::string& tail, const std::string& option, size_t length) {
  size_t at = tail.find(option);
  if (at == std::string::npos) return {};
  return tail.substr(at + option.size(), length);
}

}  // namespace

std::string SignOnBanner() {
  return "^0@CLS()^B^c@DUP(@CHR(8),10)VORTAN bulletin-board host v.98\r\n"
         "Script programs for callers on line, on Linux\r\n\r\n";
}

void ParseCommandLine(Host& host, const std::string& raw) {
  std::string tail = UpperText(TrimLeadingBlanks(raw));
  // The upper-case copy is what later code searches, for "COM" here and for "/E" in the error
  // handler, so options may be typed in either case.
  host.command_line = tail;
  SessionState& s = host.session_state;
  s.irq_override = OptionValue(tail, "/IRQ=", 1);
  // "/PORT=" names an I/O address, which Linux has no use for: it is
  // accepted and ignored.
  size_t at = tail.find("/DIRECT=");
  s.direct_rate.clear();
  // The rate runs to the next blank or the end of the tail, and its commas are dropped:
  // "/DIRECT=38,400 /E" gives "38400".
  if (at != std::string::npos) {
    std::string rate = tail.substr(at + 8);
    rate = rate.substr(0, rate.find(' '));
    for (char c : rate)
      if (c != ',') s.direct_rate += c;
  }
}

void ReadConfiguration(Host& host) {
  ResolvedPath path = host.drives.ResolveForFile(kConfigFile);
  if (!path.exists) {
    RunDialog(host);
    return;
  }
  auto file = File::Open(path.host, FileMode::kInput);
  HostConfig& c = host.config;
  std::string* fields[] = {&c.opening_baud,   &c.modem_parameters,     &c.chat_file,
                           &c.olm_directory,  &c.conference_directory, &c.common_file,
                           &c.mail_directory, &c.system_prompt,        &c.connect_command};
  for (std::string* f : fields) *f = file->ReadLine();  // fewer than nine lines: error 62
}

// Needs no Host, so it trims and upper-cases the raw tail itself, as ParseCommandLine does. Fewer
// than five characters is no port: "com2:" asks for the line of port 2, while "COM2" alone gives
// false.
bool ServesStdio(const std::string& raw, const EnvLookup& env) {
  std::string tail = UpperText(TrimLeadingBlanks(raw).substr(0, 5));
  if (tail.size() < 5 || tail.compare(0, 3, "COM") != 0 || tail[3] < '1' || tail[3] > '4')
    return false;
  return LineSpecFor(tail[3] - '0', env).target == "stdio";
}

void RestartBackoff::AfterRestart(const Host& ended, Clock& clock) {
  if (!ended.modem.port_failed) {
    next_ = kFirst;
    return;
  }
  // The loop sleeps again for the remainder if Sleep returns early. The extra millisecond keeps a
  // remainder below one from becoming a sleep of zero and a busy loop.
  double end = clock.Monotonic() + next_;
  for (double left; (left = end - clock.Monotonic()) > 0;) clock.Sleep(int(left * 1000) + 1);
  // Successive failures wait 1, 2, 4, 8, 16 and 32 seconds, then 60, since 64 is capped.
  next_ = std::min(next_ * 2, kLast);
}

bool RestartBackoff::GivesUp(const Host& ended) {
  if (!ended.modem.port_failed) {
    failures_ = 0;
    return false;
  }
  // The increment comes first, so failures count even while console input is open. If that input
  // ends after the eighth failure, the next failed host gives up at once.
  return ++failures_ >= kTries && ended.console.InputEnded();
}

std::string RestartBackoff::GiveUpText(const Host& ended) {
  const SessionState& s = ended.session_state;
  std::string name = "VORTAN_COM" + std::to_string(s.port_number);
  // An empty env function would throw when called, so it is tested first.
  std::string line = ended.env ? ended.env(name) : std::string();
  return "the port " + s.port_open_string + " (" + name + "=" + line +
         ") cannot be opened; gave up after " + std::to_string(kTries) + " tries";
}

void StartHost(Host& host, const std::string& tail) {
  ParseCommandLine(host, tail);
  OutputText(host, SignOnBanner());
  OutputText(host, std::string(kRevisionText) + "\r\n");
  for (;;) {
    try {
      // The recycle point: everything above runs once per start.
      HangUp(host);
      OutputText(host, "\r\n");
      host.files.CloseAll();
      try {
        // Runs again on every recycle, so an edited file takes effect then. Its errors end the
        // process here instead of going to HandleErrorThenRun, which may ask for a full restart
        // that would only meet the same file.
        ReadConfiguration(host);
      } catch (const RunError& e) {
        // A broken configuration file is reported like any error.
        std::string report = ErrorReport(host, e.code, e.site);
        OutputText(host, "\r\n\r\n" + report + "\r\n");
        throw HostExit{1, "VORTAN.CFG cannot be read: " + report};
      }
      const std::string& cl = host.command_line;
      // This test follows the configuration step, so a compile run also goes through the dialog
      // when the file is missing.
      if (!cl.empty() && cl[0] == '-') {
        CompileFiles(host, cl.substr(1));
        throw HostExit{0};
      }
      if (cl.compare(0, 3, "COM") == 0) {
        SessionState& s = host.session_state;
        // With "COM1:", rate 2400 and parameters N,8,1 this gives "COM1:2400,N,8,1", and /IRQ=5
        // adds ",IR5". Rebuilding it on each recycle also undoes the switch to 1200 that the error
        // handler makes after error 2.
        s.port_open_string =
            cl.substr(0, 5) + host.config.opening_baud + "," + host.config.modem_parameters;
        if (!s.irq_override.empty()) s.port_open_string += ",IR" + s.irq_override;
        s.port_number = cl.size() > 3 && cl[3] >= '1' && cl[3] <= '4' ? cl[3] - '0' : 1;
        s.port_label = "PORT " + std::to_string(s.port_number);
        try {
          ServePort(host);
        } catch (const RunError& e) {
          // Never returns: the run loop continues inside this call, and a Recycle thrown there
          // still reaches the outer catch.
          HandleErrorThenRun(host, e.code, e.site);
        }
      }
      ClearArguments(host);
      // `cl` is a reference, so this sees host.command_line as it stands after ServePort.
      if (!cl.empty()) {
        try {
          ExecuteStatement(host, cl);
        } catch (const RunError& e) {
          HandleErrorThenRun(host, e.code, e.site);
        }
      }
      ClearArguments(host);
      RunLoop(host);
    } catch (const Recycle&) {
      continue;
    }
  }
}

}  // namespace vortan
