// Fuzz target for the line input: arbitrary key streams into ReadLine on a
// host with a fake console and clock. The first byte picks the setting;
// 0xFF b is the extended key b, 0xFE b lets b seconds pass before the
// next key.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/Host.h"
#include "interp/FileStatements.h"
#include "platform/Error.h"
#include "support/Fakes.h"
#include "term/CallerLine.h"
#include "term/Keys.h"
#include "term/Output.h"

namespace {

const std::string& Drive() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vortan-fuzz-XXXXXX").string();
    char* p = ::mkdtemp(tmpl.data());
    return std::string(p ? p : "/tmp");
  }();
  return dir;
}

// A caller's line whose carrier drops once every byte has arrived and
// some idle minutes have passed, so every run ends.
class FuzzPort final : public vortan::Port {
 public:
  explicit FuzzPort(vortan::test::FakeClock& clock) : clock_(clock) {}
  void Write(std::string_view) override {}
  // The bytes still to come and the hang-up are the line's timer, so a
  // waiting host looks again just then.
  int NextTimerMs() override {
    int next = inner_.NextTimerMs();
    double left = hang_up_at - clock_.monotonic;
    if (left <= 0) return next;
    int hang_up = int(left * 1000) + 1;
    return next < 0 ? hang_up : std::min(next, hang_up);
  }
  int Pending(int timeout_ms) override {
    if (inner_.received.empty() && timeout_ms > 0) clock_.Advance(timeout_ms / 1000.0);
    return inner_.Pending(0);
  }
  std::string Read(int count) override { return inner_.Read(count); }
  bool Carrier() override { return clock_.monotonic < hang_up_at; }
  void Close() override {}
  void ReceiveAt(double when, const std::string& bytes) { inner_.ReceiveAt(when, bytes); }
  double hang_up_at = 0;

 private:
  vortan::test::FakeClock& clock_;
  vortan::test::FakePort inner_{&clock_};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortan;
  if (size == 0) return 0;
  test::FakeClock clock;
  test::FakeConsole console(&clock);
  Platform platform;
  platform.console = &console;
  platform.clock = &clock;
  platform.start_directory = Drive();
  platform.env = [](const std::string&) { return std::string(); };
  Host host(platform);
  host.file_statements.run_process = [](const vortan::ProcessRequest&) { return 0; };

  uint8_t mode = data[0];
  FuzzPort* port = nullptr;
  if (mode & 1) {
    auto owned = std::make_unique<FuzzPort>(clock);
    port = owned.get();
    OpenPort(host, std::move(owned));
    SetOnlineState(host, OnlineState::kCaller);
    // The caller who stops typing is logged out by the inactivity prompt.
    host.input.session_check = [](Host&) { RaiseError(1, 0); };
  }
  if (mode & 2) host.output.terminal_mode = 1;
  if (mode & 4) {
    host.input.olm_polling = true;
    host.input.deliver_messages = [](Host& h) {
      OutputText(h, "message");
      return false;
    };
  }
  if (mode & 8) host.input.go_prompt_hook = [](Host&) {};  // a GO target ran
  if (mode & 16) host.session_state.direct_rate = "9600";
  if (mode & 32) host.input.recall_line = "recall line with ++ inside";

  double when = clock.monotonic;
  for (size_t i = 1; i < size; ++i) {
    std::string key(1, char(data[i]));
    if ((data[i] == 0xFF || data[i] == 0xFE) && i + 1 < size) {
      uint8_t b = data[++i];
      if (data[i - 1] == 0xFE) {
        when += b;
        continue;
      }
      key = std::string(1, '\0') + char(b);
    }
    if (port) {
      // A port carries bytes; an extended key comes from the keyboard.
      if (key.size() == 1) {
        port->ReceiveAt(when, key);
      } else {
        console.TypeAt(when, key);
      }
    } else {
      console.TypeAt(when, key);
    }
  }

  if (port) port->hang_up_at = when + 320;

  try {
    for (int lines = 0; lines < 4096; ++lines) {
      host.session_state.transfer = false;
      std::string line = ReadLine(host);
      // A line holding either ends the call instead of arriving.
      if (line.find("++") != std::string::npos || line.find("NO CARRIER") != std::string::npos)
        abort();
    }
  } catch (const RunError&) {
  } catch (const InputEnded&) {
  }
  return 0;
}
