#include "server/http/spooled_body.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/failure.h"
#include "platform/replacement_file.h"

namespace tavimo {
namespace {

// Bytes read from the file at a time while copying.
constexpr uint64_t kChunkSize = 256 * 1024;

[[noreturn]] void FailSpool(const char* what) {
  throw Failure(std::string(what) + " request body spool: " + strerror(errno), "SocketError");
}

// copy_file_range refuses the pair of files, rather than failing to copy.
bool CannotCopyInKernel(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == EBADF;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmpdir = getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

SpooledBody::SpooledBody(const std::string& folder) : in_memory_(false) {
  file_ = Descriptor(CreateUnnamedFile(folder));
  if (!file_.valid()) file_ = Descriptor(CreateUnnamedFile(TemporaryFolder()));
  if (!file_.valid()) error_ = errno;
}

SpooledBody SpooledBody::FromText(std::string text) {
  SpooledBody body;
  body.size_ = text.size();
  body.memory_ = std::move(text);
  return body;
}

void SpooledBody::Append(std::string_view bytes) {
  if (InMemory()) {
    memory_.append(bytes);
  } else if (error_ == 0 && !WriteAll(file_.get(), bytes)) {
    // Written bytes stay allocated: the file goes now, so a full disk gets
    // its space back while the rest of the body is still read.
    error_ = errno != 0 ? errno : EIO;
    file_ = Descriptor();
  }
  size_ += bytes.size();
}

void SpooledBody::CheckUsable() const {
  if (error_ == 0) return;
  errno = error_;
  FailSpool("Unable to write");
}

std::string SpooledBody::Read(uint64_t offset, uint64_t length) const {
  CheckUsable();
  if (offset >= size_) return {};
  length = std::min(length, size_ - offset);
  if (InMemory()) return memory_.substr(offset, length);
  std::string bytes(length, '\0');
  bytes.resize(ReadInto(offset, length, bytes.data()));
  return bytes;
}

uint64_t SpooledBody::ReadInto(uint64_t offset, uint64_t length, char* bytes) const {
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(file_.get(), bytes + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailSpool("Unable to read");
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

// The kernel copies between the files without the bytes passing through
// here; where it cannot (another kind of target, or file systems it does not
// copy between), they are read and written.
bool SpooledBody::CopyTo(int fd, uint64_t offset, uint64_t length) const {
  CheckUsable();
  if (offset >= size_) return true;
  length = std::min(length, size_ - offset);
  if (InMemory()) return WriteAll(fd, std::string_view(memory_).substr(offset, length));
  loff_t from = static_cast<loff_t>(offset);
  const uint64_t end = offset + length;
  while (static_cast<uint64_t>(from) < end) {
    ssize_t n = copy_file_range(file_.get(), &from, fd, nullptr, end - from, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && CannotCopyInKernel(errno)) {
      return CopyByReading(fd, static_cast<uint64_t>(from), end - from);
    }
    if (n < 0) return false;
    if (n == 0) break;
  }
  return true;
}

bool SpooledBody::CopyByReading(int fd, uint64_t offset, uint64_t length) const {
  auto chunk = std::make_unique_for_overwrite<char[]>(kChunkSize);
  for (uint64_t done = 0; done < length;) {
    uint64_t got = ReadInto(offset + done, std::min(kChunkSize, length - done), chunk.get());
    if (got == 0) return true;
    if (!WriteAll(fd, std::string_view(chunk.get(), got))) return false;
    done += got;
  }
  return true;
}

}  // namespace tavimo
