// Expansion of one split script line: field, memory and column markers,
// "暗号化" fields, date markers, escapes and line breaks.
#pragma once

#include <string>
#include <string_view>

#include "engine/cgi_context.h"

namespace tavimo {

// Raises only when a field marked "暗号化" cannot be enciphered.
std::string Inset(CGIContext& ctx, std::string_view SQLIn, std::string_view LPNo);

}  // namespace tavimo
