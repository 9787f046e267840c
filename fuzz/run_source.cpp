// Loads arbitrary bytes as a script source file and runs the program for a
// bounded number of statements and words. Errors are expected; crashes and
// hangs are not. No program is ever started: the process runner is a stub.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/RunLoop.h"
#include "platform/Error.h"
#include "program/ProgramStore.h"
#include "support/Fakes.h"
#include "term/Keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vortan::test::TestHost t;
  t.NoProcesses();
  vortan::Host& host = t.host();
  host.config.system_prompt = "";
  std::string source(reinterpret_cast<const char*>(data), size);
  // The first byte chooses a plain run or a compiled one.
  bool precompile = !source.empty() && (source[0] & 1);
  t.dir().Write("F.PRO", source);
  host.run.step_limit = 500;
  host.interp.repeat_limit = 20000;  // loops and self-pushing procedures end too
  try {
    vortan::LoadProgram(host, "F.PRO", true, precompile);
    vortan::RunLoop(host);
  } catch (const vortan::HostExit&) {
  } catch (const vortan::FullRestart&) {
  } catch (const vortan::Recycle&) {
  } catch (const vortan::InputEnded&) {
  } catch (const vortan::RunError&) {
  }
  return 0;
}
