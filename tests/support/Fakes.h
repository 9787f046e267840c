// Fakes of the platform for tests: a scripted keyboard with a captured
// screen, a clock the test moves, and a temporary directory as drive C:.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Port.h"
#include "platform/ScreenImage.h"
#include "platform/ShadowScreen.h"
#include "term/Keys.h"

namespace vortan::test {

class FakeClock final : public Clock {
 public:
  double SecondsOfDay() override { return seconds_of_day; }
  CalendarDate Today() override { return today; }
  double Monotonic() override {
    double now = monotonic;
    monotonic += seconds_per_read;  // work that takes time between two looks
    return now;
  }
  void Sleep(int ms) override { Advance(ms / 1000.0); }
  void Advance(double seconds) {
    ++advances;
    monotonic += seconds;
    seconds_of_day += seconds;
    if (seconds_of_day >= 86400) seconds_of_day -= 86400;
  }
  // To exactly `when`, so that what is due then is due.
  void AdvanceTo(double when) {
    if (when <= monotonic) return;
    Advance(when - monotonic);
    monotonic = when;
  }
  // How often time passed: each is one wake of a waiting host.
  long advances = 0;
  double seconds_per_read = 0;
  double seconds_of_day = 12 * 3600;
  double monotonic = 1000;
  CalendarDate today{2026, 12, 22};
};

class FakeConsole final : public Console {
 public:
  explicit FakeConsole(FakeClock* clock = nullptr) : clock_(clock) {}
  void Write(std::string_view bytes) override {
    output.append(bytes);
    feed.Feed(screen, bytes);
  }
  bool WaitKey(int timeout_ms) override {
    if (!keys.empty()) return true;
    // Time passes while a wait blocks; no test waits for real.
    if (clock_ && timeout_ms > 0) clock_->Advance(timeout_ms / 1000.0);
    ++waits;
    TypeScheduled();
    return !keys.empty();
  }
  // Fakes have no descriptors: the wait lets time pass up to its timeout
  // or the next key typed, whichever comes first.
  bool WaitInput(int /*port_fd*/, int timeout_ms) override {
    if (!keys.empty()) return true;
    ++waits;
    if (clock_) {
      double until = clock_->monotonic + (timeout_ms < 0 ? kForever : timeout_ms / 1000.0);
      if (!scheduled.empty()) until = std::min(until, scheduled.front().first);
      clock_->AdvanceTo(until);
    }
    TypeScheduled();
    return !keys.empty();
  }
  std::string ReadKey() override {
    if (keys.empty()) return {};
    std::string k = keys.front();
    keys.pop_front();
    return k;
  }
  bool InputEnded() override { return keys.empty() && scheduled.empty() && ended_when_empty; }
  int CursorRow() override { return screen.CursorRow(); }
  int CursorColumn() override { return screen.CursorColumn(); }
  int TextAttribute() override { return feed.Attribute(); }
  std::string ScreenImage() override { return ScreenImageOf(screen); }
  void RestoreScreen(const std::string& image) override {
    ++restores;
    Write(PaintScreenImage(image, feed));
  }

  // Queues each byte of `text` as one key.
  void Type(const std::string& text) {
    for (char c : text) keys.push_back(std::string(1, c));
  }
  void TypeExtended(int scan) { keys.push_back(std::string(1, '\0') + char(scan)); }
  // Keys typed once the clock's monotonic time reaches `when` (in order).
  void TypeAt(double when, const std::string& text) { scheduled.emplace_back(when, text); }
  std::string TakeOutput() {
    std::string s = std::move(output);
    output.clear();
    return s;
  }

  std::deque<std::string> keys;
  std::string output;
  ShadowScreen screen;
  ScreenFeed feed;
  long restores = 0;  // screen images painted back
  bool ended_when_empty = true;
  long waits = 0;
  std::deque<std::pair<double, std::string>> scheduled;

 private:
  // A wait without a limit, with nothing scheduled, still lets time pass.
  static constexpr double kForever = 86400;
  void TypeScheduled() {
    while (clock_ && !scheduled.empty() && scheduled.front().first <= clock_->monotonic) {
      Type(scheduled.front().second);
      scheduled.pop_front();
    }
  }
  FakeClock* clock_;
};

// A caller's line: bytes the test queues arrive as received; what the
// host sends is kept. A wait with nothing received advances the clock.
class FakePort final : public Port {
 public:
  explicit FakePort(FakeClock* clock = nullptr) : clock_(clock) {}
  // With `gathers` set, writes wait in `gathered` until a flush, as on the
  // real lines.
  void Write(std::string_view bytes) override {
    if (lose_carrier_after_writes > 0 && --lose_carrier_after_writes == 0) carrier = false;
    if (gathers) {
      gathered.append(bytes);
      return;
    }
    sent.append(bytes);
    if (clock_) writes.emplace_back(clock_->monotonic, std::string(bytes));
  }
  void Flush() override {
    if (gathered.empty()) return;
    std::string bytes = std::move(gathered);
    gathered.clear();
    sent += bytes;
    if (clock_) writes.emplace_back(clock_->monotonic, std::move(bytes));
  }
  // The next bytes due are the line's timer: a waiting host looks again
  // just after they arrive.
  int NextTimerMs() override {
    if (!clock_ || scheduled.empty()) return -1;
    double left = scheduled.front().first - clock_->monotonic;
    return left <= 0 ? 0 : int(left * 1000) + 1;
  }
  int Pending(int timeout_ms = 0) override {
    if (carrier_lost_at_count) carrier = false;
    if (received.empty() && clock_ && timeout_ms > 0) clock_->Advance(timeout_ms / 1000.0);
    while (clock_ && !scheduled.empty() && scheduled.front().first <= clock_->monotonic) {
      received += scheduled.front().second;
      scheduled.pop_front();
    }
    return int(received.size());
  }
  // Bytes that arrive once the clock's monotonic time reaches `when`.
  void ReceiveAt(double when, const std::string& bytes) { scheduled.emplace_back(when, bytes); }
  std::string Read(int count) override {
    std::string s = received.substr(0, size_t(count));
    received.erase(0, s.size());
    return s;
  }
  bool Carrier() override {
    ++carrier_looks;
    received += std::exchange(taken_in_at_carrier_check, {});
    return carrier;
  }
  // What the line learned already: no look, not counted.
  bool KnownCarrier() override { return carrier || loss_shown_only_when_asked; }
  void Close() override {
    Flush();
    closed = true;
  }
  bool Utf8() override { return utf8; }
  // Reopened in place, as a line that keeps its call, when `reopenable`.
  bool Reopen(const std::string&) override {
    if (reopenable) closed = false;
    return reopenable;
  }

  std::string received;
  std::string sent;
  std::vector<std::pair<double, std::string>> writes;  // when each write came
  bool gathers = false;
  std::string gathered;  // written, not yet flushed
  bool carrier = true;
  // Bytes the line takes in when the host asks after the carrier, as the
  // virtual modem reads its socket then.
  std::string taken_in_at_carrier_check;
  // The line learns of the loss when the host counts what waits, as a stdio
  // line reads the end of its input then.
  bool carrier_lost_at_count = false;
  // Looks at the carrier the host took, and a loss the line learns by
  // itself with the write that brings this count to zero (a failed send).
  int carrier_looks = 0;
  int lose_carrier_after_writes = 0;
  // A loss that only a look at the carrier tells, as a serial line's
  // dropped carrier (no read or write fails).
  bool loss_shown_only_when_asked = false;
  bool closed = false;
  bool utf8 = false;  // keys arrive decoded from UTF-8
  bool reopenable = false;
  std::deque<std::pair<double, std::string>> scheduled;

 private:
  FakeClock* clock_;
};

// One 94-byte COMMON file record: name, value, CR LF.
inline std::string CommonRecord(const std::string& name, const std::string& value) {
  std::string r = name;
  r.resize(12, ' ');
  std::string v = value;
  v.resize(80, ' ');
  return r + v + "\r\n";
}

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

// The real executable run in `dir` with `args` as its command tail and
// `keys` piped in as the keyboard.
struct PipedRun {
  std::string output;  // standard output and error
  int status;          // the exit status, -1 when it did not exit
};
PipedRun RunExecutable(const std::string& dir, const std::string& args, const std::string& keys);

// A host on fakes, with drive C: in a fresh temporary directory.
class TestHost {
 public:
  TestHost();
  Host& host() { return *host_; }
  FakeConsole& console() { return console_; }
  FakeClock& clock() { return clock_; }
  TempDir& dir() { return dir_; }
  // Tokenizes and runs one statement as the command prompt would; returns
  // what the screen received.
  std::string Run(const std::string& statement);
  // The same, returning the error code raised (0 when none).
  int RunError(const std::string& statement);
  std::string Variable(const std::string& name);
  // Fuzz hosts run no programs: EXECUTE and DOOR then do nothing.
  void NoProcesses();

  // Writes `source` as T.PRO (lines joined with CR LF), then runs the run
  // loop with "RUN 'T'" (or PRUN) typed, followed by `keys`, until the keys
  // run out. The system prompt is empty so output shows only the program.
  struct Ending {
    std::string output;
    const char* how;  // "input ended", "exit", "restart"
    int status = 0;
  };
  Ending RunProgram(const std::vector<std::string>& source, const std::string& keys = "",
                    bool precompile = false);
  // Runs the run loop on whatever keys are queued.
  Ending RunLoopUntilDone();

 private:
  FakeClock clock_;
  FakeConsole console_{&clock_};
  TempDir dir_;
  std::unique_ptr<Host> host_;
};

}  // namespace vortan::test
