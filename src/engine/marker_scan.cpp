#include "engine/marker_scan.h"

namespace tavimo {
namespace {

// Finds texts outside the spans. Searches go forward only, so that each span
// is passed once over a whole scan.
class OutsideSpans {
 public:
  OutsideSpans(std::string_view text, const InsertedSpans& spans) : text_(text), spans_(spans) {}

  // The first `needle` at or after `pos` that overlaps no span; npos when
  // there is none.
  size_t Find(std::string_view needle, size_t pos) {
    while (true) {
      size_t at = text_.find(needle, pos);
      if (at == std::string_view::npos) return at;
      while (next_ < spans_.size() && spans_[next_].end <= at) ++next_;
      if (next_ == spans_.size() || spans_[next_].begin >= at + needle.size()) return at;
      pos = spans_[next_].end;
    }
  }

  // Where the first span begins that ends after the latest text found.
  size_t NextSpanBegin() const {
    return next_ < spans_.size() ? spans_[next_].begin : std::string_view::npos;
  }

 private:
  std::string_view text_;
  const InsertedSpans& spans_;
  size_t next_ = 0;
};

// Markers are whole UTF-8 sequences, so a byte search finds them exactly
// where a search by characters would.
std::string Expand(std::string_view text, const InsertedSpans& outside, std::string_view open,
                   std::string_view close, const MarkerValue& value, InsertedSpans* inserted) {
  std::string out;
  out.reserve(text.size());
  OutsideSpans search(text, outside);
  size_t pos = 0;
  while (true) {
    size_t start = search.Find(open, pos);
    if (start == std::string_view::npos) break;
    size_t name_start = start + open.size();
    // A span that ends after the open bracket and begins by its close lies
    // inside the marker.
    const size_t span_begin = search.NextSpanBegin();
    size_t end = search.Find(close, name_start);
    if (end == std::string_view::npos) break;
    const size_t after = end + close.size();
    if (span_begin <= end) {
      out.append(text.substr(pos, after - pos));
    } else {
      out.append(text.substr(pos, start - pos));
      const size_t begin = out.size();
      out.append(value(text.substr(name_start, end - name_start)));
      if (inserted != nullptr) inserted->push_back({begin, out.size()});
    }
    pos = after;
  }
  out.append(text.substr(pos));
  return out;
}

const InsertedSpans kNoSpans;

}  // namespace

std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value) {
  return Expand(text, kNoSpans, open, close, value, nullptr);
}

std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value, InsertedSpans& inserted) {
  return Expand(text, kNoSpans, open, close, value, &inserted);
}

std::string ExpandMarkersOutside(std::string_view text, const InsertedSpans& inserted,
                                 std::string_view open, std::string_view close,
                                 const MarkerValue& value) {
  return Expand(text, inserted, open, close, value, nullptr);
}

}  // namespace tavimo
