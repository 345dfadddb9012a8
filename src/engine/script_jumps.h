// Comment lines of a script as labels, forward jumps and "クリア".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cgi_context.h"

namespace tavimo {

struct JumpOutcome {
  enum Kind { kNext, kGoTo, kEnd } kind = kNext;
  size_t line = 0;  // for kGoTo: the index of the label line
};

// W is the expanded comment line at index `Line` of the run's split lines.
// "クリア" empties result sets 1 to 3 of ctx and sets SW to 0.
JumpOutcome HandleCommentLine(CGIContext& ctx, std::string_view W,
                              const std::vector<std::string>& lines, size_t Line);

}  // namespace tavimo
