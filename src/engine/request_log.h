// The request log "log.txt": the START and END lines of page-engine
// requests, appended to the file as they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/local_time.h"

namespace tavimo {

// Who made a request, as both log lines show it.
struct LogParty {
  std::string address;  // the client's address
  std::string user;     // the user name of the Authorization header
  std::string org;      // the user's group
};

// "----START---- <time>ms IPAddress:<address> User:<user>(<org>) SQL:"
// followed by `form_sql` and `query_sql` with nothing between them. The user,
// the group and the names are request text: their control characters and
// "\" go in as EscapeControls writes them, so that a line holds one request.
std::string StartLine(const LocalTime& time, const LogParty& party, std::string_view form_sql,
                      std::string_view query_sql);

// "==== END ==== <time>ms IPAddress:<address> User:<user>(<org>) HTML:"
// followed by `etcName` and LF, so the file shows an empty line after it.
// Values escaped as in StartLine.
std::string EndLine(const LocalTime& time, const LogParty& party, std::string_view etcName);

// Appends `lines`, each followed by LF, to the file at `path`; a file whose
// last line lacks its LF gets it first. The file never keeps part of a line:
// a failed append is cut back. A missing file is written whole, to a
// temporary file beside it that is then renamed over it. Raises Failure
// ("Unable to create file "<path>": <reason>") when the file cannot be
// written; it then holds what it held before.
void AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

// Adds `line` to `log`, the lines not yet written, and appends those to
// Folder + "log.txt", after which `log` is empty. Raises as AppendLogLines;
// the lines then stay in `log` and go out with the next successful write.
void WriteLogLine(std::string line);

}  // namespace tavimo
