// Tokenize and interpret arbitrary lines on a host with fake console and
// clock. Run-time errors are the expected outcome of most inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/RunLoop.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/Keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vortan::test::TestHost* t = new vortan::test::TestHost();  // one host: state carries over
  static const bool no_processes = (t->NoProcesses(), true);
  (void)no_processes;
  std::string input(reinterpret_cast<const char*>(data), size);
  // A loop within one line, or a procedure body that pushes itself, must end
  // too, well inside the time limit of a slow machine.
  t->host().interp.repeat_limit = 20000;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    try {
      vortan::RunStatement(t->host(), line);
    } catch (const vortan::RunError&) {
    } catch (const vortan::InputEnded&) {
    } catch (const vortan::FullRestart&) {
    } catch (const vortan::HostExit&) {
    } catch (const vortan::Recycle&) {
    }
    t->console().TakeOutput();
    if (t->host().variables.count > 1800) t->host().variables.Clear();
  }
  return 0;
}
