// Reader of the definitions database "VADoda.db": definitions with their
// rights check, templates, and the menu rows of a group. Every read goes
// through the request's connection (ctx.Definitions) in autocommit mode, so
// it sees what the database holds when its query runs; a replaced file is
// opened afresh.
#pragma once

#include <string>
#include <vector>

#include "engine/cgi_context.h"

namespace tavimo {

// Kind "SQL": the three definition lines (path with "./" expanded, the
// "暗号化" flag, the script of column `Kubun`) or an empty list; kind "HTML":
// one line, the template text, or an empty list; kind "MENU": always empty,
// fills ctx.Menu; any other kind: empty, no database access.
// Raises "Field not found : "<column>"" for a found row lacking a column it
// needs, and the database layer's failures of the open.
std::vector<std::string> GetVADoda(CGIContext& ctx, const std::string& SQLorHTMLorMENU,
                                   const std::string& Namae, const std::string& Kubun,
                                   const std::string& org);

}  // namespace tavimo
