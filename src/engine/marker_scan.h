// The scan rule shared by the markers of SQL text and of templates.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// Where a pass put one value into its result: the bytes [begin, end).
struct InsertedSpan {
  size_t begin = 0;
  size_t end = 0;
};

// In the order of the result, without overlaps; an empty value has an empty
// span where it went.
using InsertedSpans = std::vector<InsertedSpan>;

using MarkerValue = std::function<std::string(std::string_view name)>;

// Replaces, from left to right, every marker that runs from `open` to the
// first `close` after it by value(name), where name is the text between the
// two, untrimmed (it may hold further `open` texts). The scan goes on right
// after each inserted value, so a value is never scanned again by this call.
// An `open` with no `close` after it ends the scan: it and the rest of the
// text stay as they are. Exceptions of `value` pass through.
std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value);

// As above; also appends to `inserted` where each value went in the result.
std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value, InsertedSpans& inserted);

// As ExpandMarkers, for the markers of the text that lies outside `inserted`
// (spans of `text` as the overload above gives them): an `open` or `close`
// that overlaps a span is plain text, and a marker that has a span between
// its brackets, an empty one included, stays as it stands, the scan going on
// after its `close`. Values are found with one pass over the text and the
// spans.
std::string ExpandMarkersOutside(std::string_view text, const InsertedSpans& inserted,
                                 std::string_view open, std::string_view close,
                                 const MarkerValue& value);

}  // namespace tavimo
