// Lines with request text written out in fuzz input: the byte 0x02 begins
// request text and 0x03 ends it, so that seeds stay readable and any text,
// empty values included, can be marked.
#pragma once

#include <string_view>

#include "engine/marked_text.h"

namespace tavimo::fuzzing {

inline constexpr char kRequestTextBegin = '\x02';
inline constexpr char kRequestTextEnd = '\x03';

// The text without the two bytes, with its request text where they put it.
// An end without a beginning is dropped; a beginning without an end runs to
// the end of the text.
inline MarkedText MarkedFromInput(std::string_view input) {
  MarkedText line;
  bool inside = false;
  for (char c : input) {
    if (c == kRequestTextBegin && !inside) {
      line.request.push_back({line.text.size(), line.text.size()});
      inside = true;
    } else if (c == kRequestTextEnd && inside) {
      inside = false;
    } else if (c != kRequestTextBegin && c != kRequestTextEnd) {
      line.text.push_back(c);
      if (inside) line.request.back().end = line.text.size();
    }
  }
  return line;
}

// Whether the marks lie in order within the text, without overlaps.
inline bool MarksLieInOrder(const MarkedText& line) {
  size_t last_end = 0;
  for (const TextSpan& span : line.request) {
    if (span.begin < last_end || span.end < span.begin || span.end > line.text.size()) return false;
    last_end = span.end;
  }
  return true;
}

}  // namespace tavimo::fuzzing
