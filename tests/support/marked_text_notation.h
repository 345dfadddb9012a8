// A notation for marked texts in tests: request text stands between [ and ],
// so "ab[cd]" is "abcd" with "cd" marked and "a[]b" has an empty mark after
// "a". Texts written this way hold no other [ or ].
#pragma once

#include <string>
#include <string_view>

#include "engine/marked_text.h"

namespace tavimo::testing_notation {

inline MarkedText ParseMarks(std::string_view written) {
  MarkedText out;
  size_t begin = 0;
  for (char c : written) {
    if (c == '[') {
      begin = out.text.size();
    } else if (c == ']') {
      out.request.push_back({begin, out.text.size()});
    } else {
      out.text.push_back(c);
    }
  }
  return out;
}

inline std::string ShowMarks(const MarkedText& text) {
  std::string out;
  size_t pos = 0;
  for (const TextSpan& span : text.request) {
    out.append(text.text, pos, span.begin - pos);
    out.append("[").append(text.text, span.begin, span.end - span.begin).append("]");
    pos = span.end;
  }
  out.append(text.text, pos);
  return out;
}

}  // namespace tavimo::testing_notation
