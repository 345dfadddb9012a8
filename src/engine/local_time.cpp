/*
 * Reads the clock once into a LocalTime and writes its fields as zero-padded date, time and
 * log-time text.
 */
#include "engine/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tavimo {

LocalTime LocalNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  // The milliseconds come from the same reading as the seconds, so they belong together:
  // 1700000000123 ms gives 123.
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
  localtime_r(&seconds, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1,           tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec,         static_cast<int>(millis)};
}

std::string FormatDate(const LocalTime& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.year, t.month, t.day);
  return out;
}

std::string FormatTime(const LocalTime& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return out;
}

std::string FormatDateTime(const LocalTime& t) { return FormatDate(t) + " " + FormatTime(t); }

std::string FormatLogTime(const LocalTime& t) {
  char millis[8];
  // Pads to three digits, so 7 is written "007".
  std::snprintf(millis, sizeof millis, "%03d", t.millisecond);
  return FormatDateTime(t) + " " + millis;
}

}  // namespace tavimo
