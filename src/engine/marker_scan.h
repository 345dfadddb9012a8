// The scan rule shared by the markers of SQL text and of templates.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/marked_text.h"

namespace tavimo {

using MarkerValue = std::function<std::string(std::string_view name)>;

// A marker's value, and whether it is request text.
struct InsertedValue {
  std::string text;
  bool request_text = false;
};

using MarkedValue = std::function<InsertedValue(std::string_view name)>;

// What a marker does whose name holds request text (an empty value included).
enum class RequestTextInName {
  kExpands,      // it is replaced like any other, its name read as it stands
  kKeepsMarker,  // it stays as it stands, the scan going on after it
};

// Replaces, from left to right, every marker that runs from `open` to the
// first `close` after it by value(name), where name is the text between the
// two, untrimmed (it may hold further `open` texts). The scan goes on right
// after each inserted value, so a value is never scanned again by this call.
// An `open` with no `close` after it ends the scan: it and the rest of the
// text stay as they are. Exceptions of `value` pass through.
std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const MarkerValue& value);

// As above, for a text that holds request text: an `open` or `close` that
// overlaps request text is no bracket, and a name that holds request text
// is handled by `rule`. Each value goes in marked as `value` says; the
// request text around the markers keeps its marks. One pass over the text
// and its marks.
MarkedText ExpandMarkers(const MarkedText& text, std::string_view open, std::string_view close,
                         const MarkedValue& value, RequestTextInName rule);

}  // namespace tavimo
