// The forms' key: local keys as they come, the caller's escape sequences
// gathered for a quarter second and read as cursor keys.
#include "term/GetKey.h"

#include "host/Host.h"
#include "platform/Console.h"
#include "term/CallerLine.h"
#include "term/Keys.h"

namespace vortan {

namespace {

// A terminal sends a cursor key's bytes together; a quarter second is
// ample for the rest to arrive after the ESC, and short for a person.
constexpr double kSequenceWait = 0.25;

bool LocalKeyWaiting(Host& host) {
  const InputState& in = host.input;
  return in.pending_scan >= 0 || !in.type_ahead.empty() || host.console.WaitKey(0);
}

// The key routine gives an extended key as nothing, then its scan code.
std::string WithScanCode(Host& host, std::string key) {
  if (key.empty() && host.input.pending_scan >= 0) return ExtendedKey(ReadLocalKey(host)[0]);
  return key;
}

// What followed an ESC, read as the cursor key it names. Each test works
// on what the one before left, as the keys were always matched.
std::string MapSequence(std::string text) {
  static const struct {
    char letter;
    char scan;
  } kCursor[] = {{'A', scan::kUp}, {'B', scan::kDown}, {'C', scan::kRight}, {'D', scan::kLeft}};
  for (const auto& k : kCursor)
    if (text.find(k.letter) != std::string::npos) text = ExtendedKey(k.scan);
  return text;
}

}  // namespace

std::string GetKey(Host& host) {
  for (;;) {
    std::string key;
    if (LocalKeyWaiting(host) && PortPending(host) <= 0) {
      key = WithScanCode(host, ReadKey(host));
      if (!key.empty()) return key;
      continue;
    }
    key = WithScanCode(host, ReadKey(host));
    if (key.empty()) {
      WaitForInput(host, kNoDeadline);
      continue;
    }
    if (key != "\x1b" || !PortOpen(host)) return key;
    // The pause blocks on the line and the keyboard; local keys typed
    // meanwhile wait their turn.
    Pause(host, kSequenceWait);
    while (PortOpen(host) && PortPending(host) > 0) key += ReadKey(host);
    return MapSequence(std::move(key));
  }
}

}  // namespace vortan
