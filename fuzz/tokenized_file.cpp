// Reads arbitrary bytes as a tokenized script file and runs what loaded for
// a bounded number of statements. Errors are expected; crashes are not.
// No program is ever started: the host's process runner is a stub.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/RunLoop.h"
#include "platform/Error.h"
#include "platform/Process.h"
#include "program/TokenizedFile.h"
#include "support/Fakes.h"
#include "term/Keys.h"

namespace {
int NoProcess(const vortan::ProcessRequest&) {
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vortan::test::TestHost t;
  t.NoProcesses();
  vortan::Host& host = t.host();
  host.file_statements.run_process = NoProcess;
  host.config.system_prompt = "";
  t.dir().Write("F.PRX", std::string(reinterpret_cast<const char*>(data), size));
  try {
    vortan::ReadTokenizedFile(host, t.dir().File("F.PRX"));
  } catch (const vortan::RunError&) {
    return 0;
  }
  host.program.running = true;
  host.program.counter = 0;
  host.run.step_limit = 300;
  host.interp.repeat_limit = 20000;  // loops and self-pushing procedures end too
  try {
    vortan::RunLoop(host);
  } catch (const vortan::HostExit&) {
  } catch (const vortan::FullRestart&) {
  } catch (const vortan::Recycle&) {
  } catch (const vortan::InputEnded&) {
  } catch (const vortan::RunError&) {
  }
  return 0;
}
