// Date markers of SQL text: "日付形式変換（...）" and the "『今日+N』" values.
#pragma once

#include <string>
#include <string_view>

namespace tavimo {

// Replaces every "日付形式変換（x）" of the line by x as yyyy-mm-dd.
std::string DateFormatConvert(std::string_view line);

// Stores "今日+" + N in Memory for every "『今日+N』" of the text.
void DateMemoryValueSet(const std::string& SQLtext);

}  // namespace tavimo
