// Date markers of SQL text: "日付形式変換（...）" and the "『今日+N』" values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavimo {

// Replaces every "日付形式変換（x）" of the line by x as yyyy-mm-dd as far as
// x's form allows (x unchanged when it has no recognised form), from left to
// right; a marker without "）" after it and the rest of the line stay as they
// are. Never fails.
std::string DateFormatConvert(std::string_view line);

// A date of the proleptic Gregorian calendar.
struct CalendarDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Today's date in the server's local time.
CalendarDate LocalToday();

// The date `days` days after `date` (before it when negative).
CalendarDate AddDays(CalendarDate date, int64_t days);

// yyyy-mm-dd. The year has at least four digits, more when it needs them,
// and a "-" before it when it is negative.
std::string FormatDate(CalendarDate date);

// For every "『今日+N』" of the text, stores Memory["今日+" + N] = the date N
// days after today (N read as a whole number, 0 when it is none), unless that
// entry already holds a value. A "『今日+" without "』" after it ends the
// scan. Today is LocalToday() unless given.
void DateMemoryValueSet(const std::string& SQLtext);
void DateMemoryValueSet(const std::string& SQLtext, CalendarDate today);

}  // namespace tavimo
