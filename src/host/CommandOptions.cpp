// Reading the two-dash options and running the modes they choose.
#include "host/CommandOptions.h"

#include "host/CallRecord.h"
#include "host/Startup.h"
#include "platform/NodeFiles.h"
#include "platform/Spawn.h"

namespace vortan {

namespace {

// Options that take a value, as node manager settings of the same name.
const char* kValueOptions[] = {"nodes",   "listen",   "busy",     "rate",  "line",
                               "program", "settings", "call-log", "status"};

// Names listed here, apart from settings, go on to ApplyNodeSetting, so a new one has to be known
// there as well; a name not listed is reported as unknown.
bool TakesValue(const std::string& name) {
  for (const char* o : kValueOptions)
    if (name == o) return true;
  return false;
}

}  // namespace

int ReportExit(const HostExit& end) {
  if (end.status != 0)
    OperatorMessage("vortan: " + (end.why.empty()
                                      ? "ended by error, status " + std::to_string(end.status)
                                      : end.why));
  return end.status;
}

// The defaults are repeated here as plain text; NODES.STS, for one, is set in RunCommandOptions
// and has to be changed in both.
std::string UsageText() {
  return "Usage: vortan [OPTION]... [COMMAND TAIL]\n"
         "A bulletin-board host running script programs for callers.\n"
         "\n"
         "Command tail (DOS style, as the host has always read it):\n"
         "  (none)              command mode on the local console\n"
         "  \"STATEMENT\"         run the statement, then command mode\n"
         "  COM1: [/DIRECT=RATE] [/E] [/IRQ=n] [/PORT=hhhh]\n"
         "                      serve the line VORTAN_COM1 names (default /dev/ttyS0):\n"
         "                      a device, tcp:[ADDRESS:]PORT or stdio[,telnet]\n"
         "  -EXT FILE...        compile script files into tokenized files\n"
         "\n"
         "Node manager (one listener handing each caller to a free node):\n"
         "  --nodes N           serve N nodes; node n works in NODEn when it exists\n"
         "  --listen [ADDRESS:]PORT\n"
         "                      where callers connect (address default 127.0.0.1);\n"
         "                      a socket passed by systemd is used when present\n"
         "  --busy TEXT         the line for a caller who finds every node busy\n"
         "  --rate N            the rate each node reports (default 9600)\n"
         "  --line OPTIONS      options of each node's stdio line (default telnet)\n"
         "  --program PATH      the host started for each call (default: this one)\n"
         "  --settings FILE     name=value lines read at start and on SIGHUP\n"
         "  --call-log FILE     the caller log (default CALLERS.LOG, or VORTAN_CALLLOG)\n"
         "  --status FILE       the node status file (default NODES.STS, or VORTAN_STATUS)\n"
         "\n"
         "  --who [--status FILE]\n"
         "                      show who is on each node and exit\n"
         "\n"
         "  --check FILE...     report what a script source would get wrong, and exit\n"
         "  --help              show this text and exit\n"
         "  --version           show the version and exit\n"
         "  --                  end of options: the rest is the command tail\n";
}

std::string VersionText() {
  return std::string("vortan v.98 ") + kRevisionText + "\n";
}

// Reads options up to the first word that is not one and leaves the rest as the command tail. Only
// the first error is kept, and reading goes on after it, so with --bogus --help the help flag is
// still set.
CommandOptions ParseCommandOptions(const std::vector<std::string>& args) {
  CommandOptions o;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    // A word with one dash, such as -EXT, already belongs to the tail.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) break;
    std::string name = a.substr(2), value;
    size_t eq = name.find('=');
    bool inline_value = eq != std::string::npos;
    if (inline_value) {
      // The value is cut off before name is shortened, as both come from the same string. Only the
      // first '=' splits: --busy=a=b gives the value a=b.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "help" || name == "version" || name == "who") {
      (name == "help" ? o.help : name == "version" ? o.version : o.who) = true;
      continue;
    }
    if (!TakesValue(name)) {
      if (o.error.empty()) o.error = "unknown option --" + name;
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        if (o.error.empty()) o.error = "--" + name + " needs a value";
        continue;
      }
      // Takes the next word as it stands, even one that starts with dashes, and moves i past it.
      value = args[++i];
    }
    if (name == "settings") {
      o.nodes.settings_file = value;
    } else {
      std::string why;
      if (!ApplyNodeSetting(o.nodes, name, value, why) && o.error.empty()) o.error = why;
    }
    // --status also goes with --who, so by itself it does not choose the node manager.
    if (name != "status") o.manager = true;
  }
  o.tail_start = i;
  // With --nodes 3 COM1: the loop stops at i = 2, and COM1: is left over as a tail neither mode
  // takes.
  if ((o.manager || o.who) && o.error.empty() && i < args.size())
    o.error = "--" + std::string(o.manager ? "nodes" : "who") + " takes no command tail ('" +
              args[i] + "')";
  if (o.manager && o.who && o.error.empty()) o.error = "--who goes alone, without --nodes";
  return o;
}

// Returns true when a mode has run or an error was reported, with the exit code in status. On
// false, status is untouched and tail_start tells where the command tail begins in argv.
bool RunCommandOptions(int argc, char** argv, int& tail_start, int& status) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandOptions o = ParseCommandOptions(args);
  // args leaves out argv[0], so the same word has an index one higher in argv.
  tail_start = int(o.tail_start) + 1;
  // Help and version come before the error check, so they answer even beside an unknown option.
  if (o.help) {
    WriteStandardOutput(UsageText());
    status = 0;
    return true;
  }
  if (o.version) {
    WriteStandardOutput(VersionText());
    status = 0;
    return true;
  }
  if (!o.error.empty()) {
    OperatorMessage("vortan: " + o.error + " (try vortan --help)");
    status = 2;
    return true;
  }
  if (o.who) {
    // The option wins over the environment, and the environment over the default name.
    std::string file = o.nodes.status_file;
    if (file.empty()) file = EnvironmentValue("VORTAN_STATUS");
    if (file.empty()) file = "NODES.STS";
    std::string text = ReadFileLocked(file);
    if (text.empty()) {
      OperatorMessage("vortan: no node status in " + file +
                      " (the node manager writes it; VORTAN_STATUS names it)");
      status = 1;
      return true;
    }
    WriteStandardOutput(WhoTable(text));
    status = 0;
    return true;
  }
  if (o.manager) {
    status = RunNodeManager(o.nodes);
    return true;
  }
  return false;
}

}  // namespace vortan
