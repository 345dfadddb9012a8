// Date markers of SQL text: "日付形式変換（...）" and the "『今日+N』" values.
#pragma once

#include <string>
#include <string_view>

#include "engine/local_time.h"
#include "engine/marked_text.h"

namespace tavimo {

// Replaces every "日付形式変換（x）" of the line by x as yyyy-mm-dd as far as
// x's form allows (x unchanged when it has no recognised form), from left to
// right; a marker without "）" after it and the rest of the line stay as they
// are. Only an opening text and a "）" that overlap no request text count, so
// a value can neither open nor close a marker. A result equal to x keeps x's
// marks; any other result is request text as a whole when x held request text
// (an empty value included), and carries no mark otherwise. Never fails.
void DateFormatConvert(MarkedText& line);
// The same for a line without request text.
std::string DateFormatConvert(std::string_view line);

// For every "『今日+N』" of the text, stores Memory["今日+" + N] = the date N
// days after today (N read as a whole number, 0 when it is none), unless that
// entry already holds a value. A "『今日+" without "』" after it ends the
// scan. Today is the date of `now`, LocalNow() unless given; the dates follow
// the Gregorian calendar also beyond the years 1 to 9999.
void DateMemoryValueSet(const std::string& SQLtext);
void DateMemoryValueSet(const std::string& SQLtext, const LocalTime& now);

}  // namespace tavimo
