#include "engine/request_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/control_escape.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// Writes all of `bytes`; false (errno set) on failure.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

// An empty file counts as ending with LF.
bool LastByteIsLf(int fd, off_t size) {
  char last = '\n';
  return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

std::string Prefix(std::string_view head, const LocalTime& time, const LogParty& party) {
  std::string line(head);
  line.append(FormatLogTime(time)).append("ms IPAddress:").append(party.address);
  line.append(" User:").append(EscapeControls(party.user));
  line.append("(").append(EscapeControls(party.org)).append(")");
  return line;
}

// Synced before the rename, so that a crash leaves no file or the complete
// one, never a cut one.
void WriteWhole(const std::string& path, const std::vector<std::string>& lines) {
  std::string temporary = path + ".tmp";
  Descriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) FailCreate(path);
  if (!WriteAll(fd.get(), Joined(lines)) || ::fsync(fd.get()) != 0 || !fd.Close() ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    FailCreate(path);
  }
}

}  // namespace

std::string StartLine(const LocalTime& time, const LogParty& party, std::string_view form_sql,
                      std::string_view query_sql) {
  std::string line = Prefix("----START---- ", time, party);
  line.append(" SQL:").append(EscapeControls(form_sql)).append(EscapeControls(query_sql));
  return line;
}

std::string EndLine(const LocalTime& time, const LogParty& party, std::string_view etcName) {
  std::string line = Prefix("==== END ==== ", time, party);
  line.append(" HTML:").append(EscapeControls(etcName)).append("\n");
  return line;
}

void AppendLogLines(const std::string& path, const std::vector<std::string>& lines) {
  Descriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) return WriteWhole(path, lines);
  struct stat before {};
  if (!fd.valid() || ::fstat(fd.get(), &before) != 0) FailCreate(path);
  std::string text = LastByteIsLf(fd.get(), before.st_size) ? "" : "\n";
  text.append(Joined(lines));
  if (!WriteAll(fd.get(), text)) {
    int error = errno;
    // Cut off what part of the lines reached the file; should that fail too,
    // reporting the write is all that is left to do.
    [[maybe_unused]] int cut = ::ftruncate(fd.get(), before.st_size);
    errno = error;
    FailCreate(path);
  }
}

void WriteLogLine(std::string line) {
  log.push_back(std::move(line));
  AppendLogLines(Folder + "log.txt", log);
  log.clear();
}

}  // namespace tavimo
