// The arithmetic evaluator on arbitrary expressions.
#include "text/Evaluator.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Error.h"

// Passes the raw bytes to Evaluate and drops the result; a RunError is an accepted outcome, other
// exceptions escape.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    vortan::Evaluate(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const vortan::RunError&) {
  }
  return 0;
}
