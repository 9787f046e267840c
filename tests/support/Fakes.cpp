// Temporary directories and the test host.
#include "support/Fakes.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/RunLoop.h"
#include "platform/Error.h"
#include "term/Keys.h"

namespace vortan::test {

TempDir::TempDir() {
  // mkdtemp fills in the X's in place, so the template must be a writable string of its own.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vortan-test-XXXXXX").string();
  char* p = ::mkdtemp(tmpl.data());
  path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  // A stream won't create missing directories, so a name such as "SUB/A.TXT" needs SUB made first.
  std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
  std::ofstream(File(name), std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  // A file that can't be opened reads as an empty string; use Exists to tell the two apart.
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return std::filesystem::exists(File(name));
}

PipedRun RunExecutable(const std::string& dir, const std::string& args, const std::string& keys) {
  // The temporary stream closes at the end of this statement, so the keys are on disk before the
  // shell opens them.
  std::ofstream(dir + "/keys.in", std::ios::binary) << keys;
  // The cd comes first because keys.in is relative to `dir`. `args` stands unquoted, so the shell
  // splits it into words.
  std::string cmd = "cd '" + dir + "' && '" VORTAN_BINARY "' " + args + " < keys.in 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  PipedRun r{{}, -1};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The host gets pointers to console_ and clock_, which are declared before host_ and so outlive
// it. Every environment lookup it makes through the platform yields an empty string.
TestHost::TestHost() {
  Platform p;
  p.console = &console_;
  p.clock = &clock_;
  p.start_directory = dir_.path();
  p.env = [](const std::string&) { return std::string(); };
  host_ = std::make_unique<Host>(p);
}

std::string TestHost::Run(const std::string& statement) {
  // Drops output left from earlier, such as from a statement that threw before its output was
  // taken.
  console_.TakeOutput();
  RunStatement(*host_, statement);
  return console_.TakeOutput();
}

// Other exceptions than vortan::RunError pass through to the test.
int TestHost::RunError(const std::string& statement) {
  try {
    Run(statement);
  } catch (const vortan::RunError& e) {
    return e.code;
  }
  return 0;
}

TestHost::Ending TestHost::RunProgram(const std::vector<std::string>& source,
                                      const std::string& keys, bool precompile) {
  std::string text;
  for (const std::string& l : source) text += l + "\r\n";
  dir_.Write("T.PRO", text);
  host_->config.system_prompt = "";
  // The carriage return ends the command; `keys` stay queued behind it for whatever reads next.
  console_.Type(std::string(precompile ? "PRUN" : "RUN") + " 'T'\r" + keys);
  return RunLoopUntilDone();
}

TestHost::Ending TestHost::RunLoopUntilDone() {
  console_.TakeOutput();
  Ending e;
  try {
    vortan::RunLoop(*host_);
  } catch (const InputEnded&) {
    e.how = "input ended";
  } catch (const HostExit& x) {
    e.how = "exit";
    e.status = x.status;
  } catch (const FullRestart&) {
    e.how = "restart";
  }
  // Taken after the handlers, so output written before the exception is kept.
  e.output = console_.TakeOutput();
  return e;
}

void TestHost::NoProcesses() {
  host_->file_statements.run_process = [](const ProcessRequest&) { return 0; };
}

std::string TestHost::Variable(const std::string& name) {
  // Slot 0 means not found, which gives the same empty text as an empty variable.
  int slot = host_->variables.Find(name);
  return slot ? host_->variables.values[slot].text() : std::string();
}

}  // namespace vortan::test
