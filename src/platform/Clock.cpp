// The real clock: local time of day and the monotonic clock of Linux.
#include "platform/Clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

namespace vortan {

double SystemClock::SecondsOfDay() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  time_t t = tv.tv_sec;
  struct tm lt;
  ::localtime_r(&t, &lt);
  return lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + tv.tv_usec / 1e6;
}

CalendarDate SystemClock::Today() {
  time_t t = ::time(nullptr);
  struct tm lt;
  ::localtime_r(&t, &lt);
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday};
}

double SystemClock::Monotonic() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SystemClock::Sleep(int ms) {
  if (ms > 0) ::poll(nullptr, 0, ms);
}

}  // namespace vortan
