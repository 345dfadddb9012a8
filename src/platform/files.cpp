/*
 * Wraps POSIX calls for whole-file reads, writes, copies and existence tests. Each descriptor is
 * held by a Descriptor, so an early return or a raised Failure still closes it. Reads and writes
 * go through ReadSome and WriteAll, which retry after EINTR. The Fail helpers build their message
 * from the current errno, so they are called straight after the call that failed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/failure.h"

namespace tavimo {
namespace {

std::string SystemReason() { return std::strerror(errno); }

// Writes all bytes, resuming after partial writes and interruptions.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write with bytes left would loop forever, so it counts as a failure.
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Reads up to `size` bytes; 0 at the end of the file, -1 on failure.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t got = read(fd, buffer, size);
    // A read interrupted by a signal is retried; every other result is returned as it is.
    if (got >= 0 || errno != EINTR) return got;
  }
}

mode_t CurrentUmask() {
  // umask can only be read by setting it; the old value is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool CopyBytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ReadSome(from, buffer, sizeof buffer);
    // Zero marks the end of the source; a failed read or write stops the copy part-way.
    if (got == 0) return true;
    if (got < 0 || !WriteAll(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

void FailOpen(const std::string& path) {
  throw Failure("Unable to open file \"" + path + "\": " + SystemReason());
}

void FailCreate(const std::string& path) {
  throw Failure("Unable to create file \"" + path + "\": " + SystemReason());
}

void FailWrite(const std::string& path) {
  throw Failure("Unable to write file \"" + path + "\": " + SystemReason());
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat info;
  // A folder or other non-regular path gives -1, as a missing one does.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

std::string ReadFile(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) FailOpen(path);
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ReadSome(fd.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0) FailOpen(path);
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

void CheckReadable(const std::string& path) {
  Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) FailOpen(path);
  char first;
  // open succeeds on a folder, but read fails with EISDIR, so this one-byte read is what rejects
  // it.
  if (ReadSome(fd.get(), &first, 1) < 0) FailOpen(path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) FailCreate(path);
  // The close result is checked as well, so a late write error also raises; the file stays created
  // either way.
  if (!WriteAll(fd.get(), bytes.data(), bytes.size()) || !fd.Close()) FailWrite(path);
}

bool CopyFile(const std::string& from, const std::string& to) {
  Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!source.valid() || fstat(source.get(), &info) != 0) return false;
  // Only the permission bits are kept, less the umask; 0666 under umask 027 gives 0640.
  mode_t mode = (info.st_mode & 0777) & ~CurrentUmask();
  Descriptor target(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!target.valid()) return false;
  // An existing target keeps the bits it had at open; the copy must carry the
  // source's.
  if (fchmod(target.get(), mode) != 0) return false;
  return CopyBytes(source.get(), target.get()) && target.Close();
}

bool RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool HoldsControlCharacter(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  if (realpath("/proc/self/exe", buffer) != nullptr) return buffer;
  // The link text is still the best answer when the file itself is gone.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink does not terminate the buffer, so the text is bounded by the length; a failure gives
  // the empty text.
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
}

}  // namespace tavimo
