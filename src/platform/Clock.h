// Time for the host: the time of day (local, seconds since midnight with
// fractions), the date, and a monotonic clock for pauses and timers.
#pragma once

#include <string>

namespace vortan {

struct CalendarDate {
  int year;   // e.g. 2026
  int month;  // 1..12
  int day;    // 1..31
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double SecondsOfDay() = 0;
  virtual CalendarDate Today() = 0;
  // Seconds since an arbitrary start; never goes backwards.
  virtual double Monotonic() = 0;
  // Blocks for `ms` milliseconds, for waits that have nothing to poll.
  virtual void Sleep(int ms) = 0;
};

class SystemClock final : public Clock {
 public:
  double SecondsOfDay() override;
  CalendarDate Today() override;
  double Monotonic() override;
  void Sleep(int ms) override;
};

}  // namespace vortan
