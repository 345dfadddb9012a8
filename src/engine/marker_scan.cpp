/*
 * Replaces markers that run from `open` to `close` by looked-up values while keeping request-text
 * marks. One finder locates each `open` and the `close` after it, both outside request text. One
 * builder copies the text between markers and appends each value. The plain-string version wraps
 * its text with no marks and returns only the text.
 */
#include "engine/marker_scan.h"

#include <utility>

namespace tavimo {

// Markers are whole UTF-8 sequences, so a byte search finds them exactly
// where a search by characters would.
MarkedText ExpandMarkers(const MarkedText& text, std::string_view open, std::string_view close,
                         const MarkedValue& value, RequestTextInName rule) {
  OutsideRequestText finder(text);
  MarkedTextBuilder out(text);
  size_t pos = 0;
  while (true) {
    const size_t start = finder.Find(open, pos);
    if (start == std::string::npos) break;
    const size_t name_start = start + open.size();
    const size_t end = finder.Find(close, name_start);
    if (end == std::string::npos) break;
    const size_t after = end + close.size();
    // Both finder calls only move forward, because name_start and after grow with each marker. A
    // kept marker is copied whole, with its brackets and its marks.
    if (rule == RequestTextInName::kKeepsMarker && finder.TouchesRequestText(name_start, end)) {
      out.Copy(pos, after);
    } else {
      out.Copy(pos, start);
      InsertedValue inserted =
          value(std::string_view(text.text).substr(name_start, end - name_start));
      out.Append(inserted.text, inserted.request_text);
    }
    pos = after;
  }
  out.CopyRest(pos);
  return std::move(out).Take();
}

std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value) {
  const MarkedText marked{std::string(text), {}};
  return ExpandMarkers(
             marked, open, close,
             [&](std::string_view name) {
               return InsertedValue{value(name), false};
             },
             RequestTextInName::kExpands)
      .text;
}

}  // namespace tavimo
