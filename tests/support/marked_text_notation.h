// A notation for marked texts in tests: request text stands between "⟦" and
// "⟧", so "ab⟦cd⟧" is "abcd" with "cd" marked and "a⟦⟧b" has an empty mark
// after "a". Texts written this way hold no other "⟦" or "⟧".
#pragma once

#include <string>
#include <string_view>

#include "engine/marked_text.h"

namespace tavimo::testing_notation {

constexpr std::string_view kOpen = "⟦";
constexpr std::string_view kClose = "⟧";

inline MarkedText ParseMarks(std::string_view written) {
  MarkedText out;
  for (size_t open; (open = written.find(kOpen)) != std::string_view::npos;) {
    const size_t close = written.find(kClose, open);
    out.text.append(written.substr(0, open));
    const std::string_view value = written.substr(open + kOpen.size(), close - open - kOpen.size());
    out.request.push_back({out.text.size(), out.text.size() + value.size()});
    out.text.append(value);
    written.remove_prefix(close + kClose.size());
  }
  out.text.append(written);
  return out;
}

inline std::string ShowMarks(const MarkedText& text) {
  std::string out;
  size_t pos = 0;
  for (const TextSpan& span : text.request) {
    out.append(text.text, pos, span.begin - pos);
    out.append(kOpen).append(text.text, span.begin, span.end - span.begin).append(kClose);
    pos = span.end;
  }
  return out.append(text.text, pos);
}

}  // namespace tavimo::testing_notation
