#include "server/spooled_body.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/failure.h"

namespace tavimo {
namespace {

// Bytes read from the temporary file at a time while scanning or copying.
constexpr uint64_t kChunkSize = 256 * 1024;
// A watched pattern found more often than this is no longer noted.
constexpr size_t kMaxNoted = 64 * 1024;

std::string TemporaryFolder() {
  const char* tmpdir = getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

[[noreturn]] void FailSpool(const char* what) {
  throw Failure(std::string(what) + " request body spool: " + strerror(errno), "SocketError");
}

// A file with no name, so nothing is left behind whatever happens to the
// process.
int CreateUnlinkedFile() {
  std::string folder = TemporaryFolder();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/tavimo-body-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) FailSpool("Unable to create");
  unlink(name.c_str());
  return fd;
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

SpooledBody::SpooledBody(uint64_t expected_size) {
  if (expected_size > kMemoryLimit) {
    file_ = Descriptor(CreateUnlinkedFile());
  } else {
    memory_.reserve(expected_size);
  }
}

SpooledBody SpooledBody::FromText(std::string text) {
  SpooledBody body;
  body.size_ = text.size();
  body.memory_ = std::move(text);
  return body;
}

void SpooledBody::Watch(std::string pattern) {
  if (InMemory() || pattern.empty()) return;
  watched_ = std::move(pattern);
  tail_.clear();
  noted_.clear();
}

void SpooledBody::Append(std::string_view bytes) {
  if (InMemory()) {
    memory_.append(bytes);
  } else {
    if (!watched_.empty()) Note(bytes);
    if (!WriteAll(file_.get(), bytes)) FailSpool("Unable to write");
  }
  size_ += bytes.size();
}

// The places that begin in the tail kept from earlier bytes are found in the
// tail joined with the start of `bytes`; the others in `bytes` itself.
void SpooledBody::Note(std::string_view bytes) {
  const size_t keep = watched_.size() - 1;
  std::string joint = tail_;
  joint.append(bytes.substr(0, keep));
  for (size_t at = joint.find(watched_); at < tail_.size(); at = joint.find(watched_, at + 1)) {
    noted_.push_back(size_ - tail_.size() + at);
  }
  for (size_t at = bytes.find(watched_); at != std::string_view::npos;
       at = bytes.find(watched_, at + 1)) {
    noted_.push_back(size_ + at);
  }
  if (bytes.size() >= keep) {
    tail_.assign(bytes.substr(bytes.size() - keep));
  } else {
    tail_ = joint.substr(joint.size() - std::min(joint.size(), keep));
  }
  if (noted_.size() > kMaxNoted) {
    watched_.clear();
    noted_ = {};
  }
}

std::string SpooledBody::Read(uint64_t offset, uint64_t length) const {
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

uint64_t SpooledBody::Find(std::string_view pattern, uint64_t from, uint64_t to) const {
  to = std::min(to, size_);
  if (pattern.empty() || from > to || to - from < pattern.size()) return kNotFound;
  if (InMemory()) {
    size_t hit = std::string_view(memory_).substr(0, to).find(pattern, from);
    return hit == std::string_view::npos ? kNotFound : hit;
  }
  if (!watched_.empty() && pattern.starts_with(watched_)) return FindNoted(pattern, from, to);
  return FindInFile(pattern, from, to);
}

uint64_t SpooledBody::FindNoted(std::string_view pattern, uint64_t from, uint64_t to) const {
  std::string candidate(pattern.size(), '\0');
  for (auto at = std::lower_bound(noted_.begin(), noted_.end(), from); at != noted_.end(); ++at) {
    if (*at + pattern.size() > to) break;
    if (pattern.size() == watched_.size()) return *at;
    uint64_t got = ReadInto(*at, pattern.size(), candidate.data());
    if (std::string_view(candidate.data(), got) == pattern) return *at;
  }
  return kNotFound;
}

// Windows overlap by one byte less than the pattern, so no match is cut.
uint64_t SpooledBody::FindInFile(std::string_view pattern, uint64_t from, uint64_t to) const {
  uint64_t window_size = std::max<uint64_t>(kChunkSize, 2 * pattern.size());
  auto window = std::make_unique_for_overwrite<char[]>(window_size);
  for (uint64_t pos = from;;) {
    std::string_view read(window.get(),
                          ReadInto(pos, std::min(window_size, to - pos), window.get()));
    size_t hit = read.find(pattern);
    if (hit != std::string_view::npos) return pos + hit;
    if (pos + read.size() >= to || read.size() < pattern.size()) return kNotFound;
    pos += read.size() - pattern.size() + 1;
  }
}

// The kernel copies between the files without the bytes passing through
// here; where it cannot (another kind of target, or file systems it does not
// copy between), they are read and written.
bool SpooledBody::CopyTo(int fd, uint64_t offset, uint64_t length) const {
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
