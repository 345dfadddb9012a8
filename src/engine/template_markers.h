// Expansion of an HTML template: include files, field markers, memory
// markers, and the editor screens' extra pass.
#pragma once

#include <string>

#include "engine/cgi_context.h"

namespace tavimo {

// Raises only when an existing include file cannot be opened for reading.
std::string InsetHTML(const CGIContext& ctx, const std::string& HTMLIn);

}  // namespace tavimo
