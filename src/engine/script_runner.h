// Runs one definition script (the lines in ctx.SQL) against its business
// database: one call is a run, runs form run sequences from First to Last.
#pragma once

#include <string>

#include "engine/cgi_context.h"

namespace tavimo {

// A run flagged First opens the database of ctx.SQL's first line (lock
// recovery, one retry) into ctx.Conn and begins its transaction; a run not
// flagged First continues the open sequence (and opens one when there is
// none). Every run sets SQLbun to its script as split, puts the first row of
// each SELECT into Memory, and, when View, the rows of its SELECTs into
// ctx.Sets as ctx.SW moves; in TABSET mode one SELECT's rows go to the form
// field "TAB列". A run flagged Last commits and releases ctx.Conn.
// Statements wait up to 5 seconds for a lock that another process holds.
// Raises on any failure inside the run, the commit included; the open
// sequence then stays with the request and is rolled back when the context
// is released.
void SQLexecute(CGIContext& ctx, const std::string& LPNo, bool First, bool Last, bool View);

}  // namespace tavimo
