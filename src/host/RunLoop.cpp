// The run loop and the error handler.
#include "host/RunLoop.h"

#include "host/CallRecord.h"
#include "host/Errors.h"
#include "host/Host.h"
#include "host/Modem.h"
#include "host/Shutdown.h"
#include "interp/Communications.h"
#include "interp/Interpreter.h"
#include "interp/Variables.h"
#include "platform/Console.h"
#include "platform/Cp437.h"
#include "platform/Error.h"
#include "platform/StopSignal.h"
#include "platform/Trim.h"
#include "program/ProgramStore.h"
#include "program/Tokenizer.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"
#include "term/ScreenServices.h"
#include "text/Number.h"

namespace vortan {

namespace {

// The kind of a report: a normal end, an abort, or an error.
const char* ErrorKind(int code) {
  return (code == 1 || code == 99) ? "END RUN" : code == 199 ? "ABORT" : "!ERROR";
}

bool IsElseOrEndcaseLine(const Host& host, const std::string& line) {
  if (line == host.tokenized_else || line == host.tokenized_endcase) return true;
  if (line.size() > 64) return false;
  std::string t = UpperText(TrimBlanks(line));
  return t == "ELSE" || t == "ENDCASE";
}

// A statement line nearly always starts with its first word.
inline bool IsBlankLine(const std::string& line) {
  if (!line.empty() && line[0] != ' ') return false;
  return line.find_first_not_of(' ') == std::string::npos;
}

enum class Next { kAdvance, kRetry, kRoundAgain, kExecute };

struct Outcome {
  Next next;
  std::string statement;  // for kExecute
};

// What happens after an error, as the handler decides it.
Outcome HandleError(Host& host, int code, int site) {
  RunState& run = host.run;
  if (host.command_line.find("/E") != std::string::npos)
    throw HostExit{1, "error " + std::to_string(code) + " (" + ErrorMessage(code) +
                          ") with /E, which traps no error"};
  if (code == 2 && host.line.online != OnlineState::kClosed) {
    // The modem did not answer at the opening rate: try 1200 next time.
    size_t at = host.session_state.port_open_string.find("2400");
    if (at != std::string::npos) host.session_state.port_open_string.replace(at, 4, "1200");
    ReopenPort(host);
    SetOnlineState(host, OnlineState::kCaller);
    HangUp(host);
  }
  host.files.CloseAll();
  if (host.line.online != OnlineState::kClosed) ReopenPort(host);
  OutputText(host, "\r\n\r\n" + ErrorReport(host, code, site) + "\r\n");

  if (run.error_trap_armed && code != 1 && code != 99 && code != 199) {
    AssignVariable(host, "ERROR", NumberText(code, 7) + " " + ErrorMessage(code));
    run.error_trap_armed = false;
    return {Next::kExecute, run.error_statement};
  }
  if (code != 1 && code != 2 && code != 57 && code != 69 && code != 99 && code != 199) {
    OutputText(host, "(R)etry, (C)ancel, (S)kip --> ");
    std::string key = WaitKeyFor(host, 10);
    if (!key.empty() && key.size() == 1) {
      OutputText(host, key + "\r\n");
      char k = char(UpperChar((unsigned char)key[0]));
      if (k == 'R') return {Next::kRetry, {}};
      if (k == 'S') return {Next::kAdvance, {}};
      if (k == 'C') {
        host.program.running = false;
        host.program.counter = 0;
        host.run.line_execution = true;
        return {Next::kRoundAgain, {}};
      }
    } else if (!key.empty()) {
      OutputText(host, "\r\n");
    }
  }
  if (run.logout_trap_armed) {
    CallEnding(host, code, site);
    run.logout_trap_armed = false;
    return {Next::kExecute, run.logout_statement};
  }
  if (host.line.online != OnlineState::kClosed) {
    CallEnded(host, code, site);
    if (ErrorKind(code) == std::string("!ERROR")) SoundAlarm(host, "CRASH");
    HangUp(host);
  } else if (code == 99 || code == 199) {
    PositionCursor(host, 24, 1);
    throw HostExit{0};
  }
  host.files.CloseAll();
  // Piped keys that have run out leave a local host nothing to restart for.
  bool serving = host.command_line.compare(0, 3, "COM") == 0;
  if (!serving && host.line.online == OnlineState::kClosed && host.console.InputEnded())
    throw HostExit{0};
  throw FullRestart{};
}

// Fetches the next statement into `run.current`; false when the round
// should start again (end of program, a typed program line).
bool FetchStatement(Host& host) {
  ProgramStore& p = host.program;
  RunState& run = host.run;
  if (p.running) {
    // Nearly always: the counter on a line that holds a statement.
    if (p.counter >= 1 && p.counter <= ProgramStore::kLastLine) [[likely]] {
      const std::string& line = p.lines[size_t(p.counter)];
      if (!line.empty() && line[0] != ' ') [[likely]] {
        run.store_line = p.counter;
        run.pretokenized = !p.lines[0].empty();
        return true;
      }
    }
    if (p.counter > ProgramStore::kLastLine) {
      p.running = false;
      run.line_execution = true;
      return false;
    }
    if (p.counter < 0) RaiseError(9, 1301);
    if (p.counter == 0) p.counter = 1;  // line 0 holds the version tag, never a statement
    while (p.counter <= ProgramStore::kLastLine && IsBlankLine(p.lines[size_t(p.counter)]))
      ++p.counter;
    if (p.counter > ProgramStore::kLastLine) {
      p.running = false;
      run.line_execution = true;
      return false;
    }
    run.store_line = p.counter;
    run.pretokenized = !p.lines[0].empty();
    return true;
  }
  run.pretokenized = false;
  run.store_line = -1;
  // The prompt runs anything, EXECUTE included, as the host's own user: a
  // caller gets it only when a script has raised the privilege level.
  if (host.line.online == OnlineState::kCaller && host.session_state.privilege_level <= 0) {
    OutputText(host, "\r\n" + std::string(kNoCommandModeNotice) + "\r\n");
    RaiseError(1, 1302);
  }
  OutputText(host, host.config.system_prompt);
  std::string line = ReadLine(host);
  if (NumericValue(line) != 0) {
    EnterLine(host, line);
    return false;
  }
  run.current = std::move(line);
  return true;
}

// Inline: it runs once for every statement, between the loop and the
// interpreter.
[[gnu::always_inline]] inline void Execute(Host& host) {
  RunState& run = host.run;
  bool from_store = run.store_line >= 0;
  if (run.line_execution) [[likely]] {
    host.session_state.transfer = false;
    ClearArguments(host);
    host.interp.word_execution = true;
    if (from_store) {
      if (run.pretokenized) {
        InterpretProgramLine(host, run.store_line);
      } else {
        InterpretSourceLine(host, run.store_line);
      }
      return;
    }
    // The store keeps the source; tokenizing works on a copy.
    std::string line = run.current;
    if (!run.pretokenized) TokenizeLine(host, line);
    InterpretLine(host, std::move(line));
  } else if (IsElseOrEndcaseLine(
                 host, from_store ? host.program.lines[size_t(run.store_line)] : run.current)) {
    run.line_execution = true;
  }
}

void Advance(Host& host) {
  if (host.run.step_limit > 0 && --host.run.step_limit == 0) throw HostExit{0};
  if (host.program.running) {
    ++host.program.counter;
  } else {
    host.run.line_execution = true;
  }
}

}  // namespace

std::string ErrorReport(Host& host, int code, int site) {
  std::string name = ProgramName(host);
  if (name.empty()) name = ProgramName(host) = "(immediate)";
  std::string report =
      std::string(ErrorKind(code)) + ": (" + std::to_string(code) + ") " + ErrorMessage(code);
  if (host.session_state.detailed_errors)
    report += " in line" + NumberText(host.program.counter, 7) + " of " + name + " -pgm-ctr " +
              std::to_string(site);
  return report;
}

void RunStatement(Host& host, const std::string& text) {
  std::string line = text;
  TokenizeLine(host, line);
  host.session_state.transfer = false;
  ClearArguments(host);
  host.interp.word_execution = true;
  InterpretLine(host, std::move(line));
}

namespace {

[[noreturn]] void Loop(Host& host, std::string pending, bool have_pending);

Outcome GuardedHandleError(Host& host, int code, int site) {
  RunState& run = host.run;
  if (run.handling_error) throw RunError{code, site};
  run.handling_error = true;
  Outcome o;
  try {
    o = HandleError(host, code, site);
  } catch (const RunError& inner) {
    // An error while handling an error is not handled again.
    run.handling_error = false;
    LocalWrite(host, "\r\nError " + std::to_string(inner.code) + " in the error handler\r\n");
    throw HostExit{1, "error " + std::to_string(inner.code) + " (" + ErrorMessage(inner.code) +
                          ") in the error handler, while handling error " + std::to_string(code)};
  } catch (...) {
    run.handling_error = false;
    throw;
  }
  run.handling_error = false;
  return o;
}

}  // namespace

void HandleErrorThenRun(Host& host, int code, int site) {
  Outcome o = GuardedHandleError(host, code, site);
  if (o.next == Next::kExecute) Loop(host, std::move(o.statement), true);
  Loop(host, {}, false);
}

void RunLoop(Host& host) {
  Loop(host, {}, false);
}

namespace {

void Loop(Host& host, std::string pending, bool have_pending) {
  RunState& run = host.run;
  for (;;) {
    // The previous statement's output goes out as it ends.
    FlushOutput(host);
    Next next = Next::kAdvance;
    try {
      // What the CONNECT device sent shows locally before each statement.
      if (host.connect.active) ShowConnectInput(host);
      if (have_pending) {
        have_pending = false;
        run.current = std::move(pending);
        run.pretokenized = false;
        run.store_line = -1;
        Execute(host);
      } else {
        // Only between statements, so a PUT or an index change is never cut
        // short; a trap's statement (ONLOGOUT) still runs.
        if (StopRequested()) CheckStopRequest(host);
        if (!FetchStatement(host)) continue;
        Execute(host);
        if (run.store_line >= 0 && InterpretFollowingLines(host)) continue;
      }
    } catch (const RunError& e) {
      Outcome o = GuardedHandleError(host, e.code, e.site);
      next = o.next;
      if (next == Next::kExecute) {
        pending = std::move(o.statement);
        have_pending = true;
        continue;  // the trap's statement runs in place of the failed one
      }
      if (next == Next::kRoundAgain) continue;
      if (next == Next::kRetry) {
        if (run.store_line < 0) {
          pending = run.current;
          have_pending = true;
        }
        continue;
      }
    }
    if (run.restart_request) {
      run.restart_request = false;
      throw Recycle{};
    }
    Advance(host);
  }
}

}  // namespace

}  // namespace vortan
