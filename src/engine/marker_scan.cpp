#include "engine/marker_scan.h"

namespace tavimo {

// Markers are whole UTF-8 sequences, so a byte search finds them exactly
// where a search by characters would.
std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const std::function<std::string(std::string_view name)>& value) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t start = text.find(open, pos);
    if (start == std::string_view::npos) break;
    size_t name_start = start + open.size();
    size_t end = text.find(close, name_start);
    if (end == std::string_view::npos) break;
    out.append(text.substr(pos, start - pos));
    out.append(value(text.substr(name_start, end - name_start)));
    pos = end + close.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace tavimo
