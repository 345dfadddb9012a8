// The request log "log.txt": the START and END lines of page-engine
// requests, and the file that holds every line of `log`.
#pragma once

#include <cstddef>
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
// followed by `form_sql` and `query_sql` with nothing between them.
std::string StartLine(const LocalTime& time, const LogParty& party, std::string_view form_sql,
                      std::string_view query_sql);

// "==== END ==== <time>ms IPAddress:<address> User:<user>(<org>) HTML:"
// followed by `etcName` and LF, so the file shows an empty line after it.
std::string EndLine(const LocalTime& time, const LogParty& party, std::string_view etcName);

// Keeps a file equal to a growing list of lines, each followed by LF, by
// appending the lines added since the last write, so a write costs the size
// of the new lines, not of the history. The file is never left with part of
// a line: a failed append is cut back. A missing file is written whole, to a
// temporary file beside it that is then renamed over it.
class LogFile {
 public:
  // `lines_in_file`: how many of the list's first lines the file already
  // holds (those loaded from it at start).
  LogFile(std::string path, size_t lines_in_file)
      : path_(std::move(path)), lines_in_file_(lines_in_file) {}
  const std::string& path() const { return path_; }

  // Makes the file hold every line of `lines`; `lines` must only have grown
  // since the last successful call. A file whose last line lacks its LF gets
  // it first. Raises Failure ("Unable to create file "<path>": <reason>")
  // when the file cannot be written; the file then holds what it held
  // before, and the next call writes the missing lines.
  void Sync(const std::vector<std::string>& lines);

 private:
  void Rewrite(const std::vector<std::string>& lines);

  std::string path_;
  size_t lines_in_file_;
};

// Appends `line` to `log` and brings Folder + "log.txt" up to date with it.
// Raises as LogFile::Sync; the line then stays in `log` and goes out with the
// next successful write.
void WriteLogLine(std::string line);

}  // namespace tavimo
