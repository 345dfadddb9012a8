#include "engine/request_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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

std::string JoinFrom(const std::vector<std::string>& lines, size_t from) {
  std::string out;
  for (size_t i = from; i < lines.size(); ++i) {
    out.append(lines[i]);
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
  line.append(" User:").append(party.user).append("(").append(party.org).append(")");
  return line;
}

}  // namespace

std::string StartLine(const LocalTime& time, const LogParty& party, std::string_view form_sql,
                      std::string_view query_sql) {
  std::string line = Prefix("----START---- ", time, party);
  line.append(" SQL:").append(form_sql).append(query_sql);
  return line;
}

std::string EndLine(const LocalTime& time, const LogParty& party, std::string_view etcName) {
  std::string line = Prefix("==== END ==== ", time, party);
  line.append(" HTML:").append(etcName).append("\n");
  return line;
}

void LogFile::Sync(const std::vector<std::string>& lines) {
  Descriptor fd(::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) {
    Rewrite(lines);
    lines_in_file_ = lines.size();
    return;
  }
  struct stat before {};
  if (!fd.valid() || ::fstat(fd.get(), &before) != 0) FailCreate(path_);
  std::string text = LastByteIsLf(fd.get(), before.st_size) ? "" : "\n";
  text.append(JoinFrom(lines, lines_in_file_));
  if (!WriteAll(fd.get(), text)) {
    int error = errno;
    // Cut off what part of the lines reached the file; should that fail too,
    // reporting the write is all that is left to do.
    [[maybe_unused]] int cut = ::ftruncate(fd.get(), before.st_size);
    errno = error;
    FailCreate(path_);
  }
  lines_in_file_ = lines.size();
}

void LogFile::Rewrite(const std::vector<std::string>& lines) {
  std::string temporary = path_ + ".tmp";
  Descriptor fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.valid()) FailCreate(path_);
  // Synced before the rename, so that a crash leaves no file or the complete
  // one, never a cut one.
  if (!WriteAll(fd.get(), JoinFrom(lines, 0)) || ::fsync(fd.get()) != 0 || !fd.Close() ||
      ::rename(temporary.c_str(), path_.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    FailCreate(path_);
  }
}

void WriteLogLine(std::string line) {
  static std::unique_ptr<LogFile> file;
  std::string path = Folder + "log.txt";
  // Before the first line of the process, `log` holds what start-up loaded
  // from the file.
  if (!file || file->path() != path) file = std::make_unique<LogFile>(path, log.size());
  log.push_back(std::move(line));
  file->Sync(log);
}

}  // namespace tavimo
