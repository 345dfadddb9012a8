// The local wall-clock time, read once, and the text forms the page engine
// writes it in (request log lines and the date values of Memory).
#pragma once

#include <string>

namespace tavimo {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// One reading of the system clock in the local time zone.
LocalTime LocalNow();

std::string FormatDate(const LocalTime& t);      // "yyyy-mm-dd"
std::string FormatTime(const LocalTime& t);      // "hh:nn:ss"
std::string FormatDateTime(const LocalTime& t);  // "yyyy-mm-dd hh:nn:ss"
std::string FormatLogTime(const LocalTime& t);   // "yyyy-mm-dd hh:nn:ss zzz"

}  // namespace tavimo
