// Comment lines of a script as labels, forward jumps and "クリア".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cgi_context.h"
#include "engine/marked_text.h"

namespace tavimo {

struct JumpOutcome {
  enum Kind { kNext, kGoTo, kEnd } kind = kNext;
  size_t line = 0;  // for kGoTo: the index of the label line
};

// W is the expanded comment line at index `Line` of the run's split lines.
// A line holding "→" is a jump line: its label is the text after the first
// "→", trimmed, and an optional condition between the first "（" (or "(")
// and the "）" (or ")") after it compares its two sides with ＝ ≠ ≦ ≧ ＜ ＞.
// Returns kGoTo with the index of the first later line whose text is exactly
// "--" + label; kEnd when the jump holds but no such line follows; kNext when
// the line does not jump (no label, a condition that does not hold, is empty,
// unclosed or without operator) and for every other comment line. A line
// holding "クリア" (and no "→") empties result sets 1 to 3 of ctx and sets SW
// to 0. Never raises.
// The arrow, the parentheses, the operators and "クリア" count only outside
// W's request text: a request value is operand or label text, whatever it
// holds, while stored values inserted into W take part as its own text.
JumpOutcome HandleCommentLine(CGIContext& ctx, const MarkedText& W,
                              const std::vector<std::string>& lines, size_t Line);

}  // namespace tavimo
