// The scan rule shared by the markers of SQL text and of templates.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavimo {

// Replaces, from left to right, every marker that runs from `open` to the
// first `close` after it by value(name), where name is the text between the
// two, untrimmed (it may hold further `open` texts). The scan goes on right
// after each inserted value, so a value is never scanned again by this call.
// An `open` with no `close` after it ends the scan: it and the rest of the
// text stay as they are. Exceptions of `value` pass through.
std::string ExpandMarkers(std::string_view text, std::string_view open, std::string_view close,
                          const std::function<std::string(std::string_view name)>& value);

}  // namespace tavimo
