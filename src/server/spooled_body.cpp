#include "server/spooled_body.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "platform/failure.h"

namespace tavimo {
namespace {

// Bytes read from the temporary file at a time while scanning or copying.
constexpr uint64_t kChunkSize = 256 * 1024;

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

void SpooledBody::Append(std::string_view bytes) {
  if (InMemory()) {
    memory_.append(bytes);
  } else if (!WriteAll(file_.get(), bytes)) {
    FailSpool("Unable to write");
  }
  size_ += bytes.size();
}

std::string SpooledBody::Read(uint64_t offset, uint64_t length) const {
  std::string bytes;
  ReadInto(offset, length, bytes);
  return bytes;
}

void SpooledBody::ReadInto(uint64_t offset, uint64_t length, std::string& bytes) const {
  bytes.clear();
  if (offset >= size_) return;
  length = std::min(length, size_ - offset);
  if (InMemory()) {
    bytes.assign(memory_, offset, length);
    return;
  }
  bytes.resize(length);
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(file_.get(), bytes.data() + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailSpool("Unable to read");
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  bytes.resize(done);
}

uint64_t SpooledBody::Find(std::string_view pattern, uint64_t from, uint64_t to) const {
  to = std::min(to, size_);
  if (pattern.empty() || from > to || to - from < pattern.size()) return kNotFound;
  if (InMemory()) {
    size_t hit = std::string_view(memory_).substr(0, to).find(pattern, from);
    return hit == std::string_view::npos ? kNotFound : hit;
  }
  // Windows overlap by one byte less than the pattern, so no match is cut.
  uint64_t window_size = std::max<uint64_t>(kChunkSize, 2 * pattern.size());
  std::string window;
  for (uint64_t pos = from;;) {
    ReadInto(pos, std::min(window_size, to - pos), window);
    size_t hit = window.find(pattern);
    if (hit != std::string::npos) return pos + hit;
    if (pos + window.size() >= to || window.size() < pattern.size()) return kNotFound;
    pos += window.size() - pattern.size() + 1;
  }
}

bool SpooledBody::CopyTo(int fd, uint64_t offset, uint64_t length) const {
  if (InMemory()) {
    if (offset >= size_) return true;
    return WriteAll(fd, std::string_view(memory_).substr(offset, length));
  }
  std::string chunk;
  for (uint64_t done = 0; done < length;) {
    ReadInto(offset + done, std::min(kChunkSize, length - done), chunk);
    if (chunk.empty()) return true;
    if (!WriteAll(fd, chunk)) return false;
    done += chunk.size();
  }
  return true;
}

}  // namespace tavimo
