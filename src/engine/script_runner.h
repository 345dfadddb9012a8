// Runs one definition script (the lines in ctx.SQL) against its business
// database: one call is a run, runs form run sequences from First to Last.
#pragma once

#include <string>

#include "engine/cgi_context.h"

namespace tavimo {

// Raises on any failure inside the run; the open sequence then stays with
// the request and is rolled back when the context is released.
void SQLexecute(CGIContext& ctx, const std::string& LPNo, bool First, bool Last, bool View);

}  // namespace tavimo
