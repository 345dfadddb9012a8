// The body of one request. Small bodies stay in memory; larger ones go to an
// unlinked temporary file, so an upload of any size costs the server only a
// fixed amount of memory. Uploaded files and multipart fields refer to byte
// ranges of it; the temporary file disappears with the last reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace tavimo {

class SpooledBody {
 public:
  // Bodies up to this many bytes are held in memory.
  static constexpr uint64_t kMemoryLimit = uint64_t{1} << 20;
  static constexpr uint64_t kNotFound = UINT64_MAX;

  // Prepares a body that will receive `expected_size` bytes. Raises Failure
  // when a temporary file is needed and cannot be created.
  explicit SpooledBody(uint64_t expected_size);
  // A body held in memory, whatever its size (tests, small inputs).
  static SpooledBody FromText(std::string text);

  // Notes, in the bytes appended from now on, every place where `pattern`
  // begins (overlapping places too), so that Find for a pattern that begins
  // with it looks only at those places instead of reading the whole file.
  // A body held in memory notes nothing; neither does one where the pattern
  // turns out to be too common to be worth noting.
  void Watch(std::string pattern);
  // Adds bytes at the end. Raises Failure when the temporary file cannot be
  // written.
  void Append(std::string_view bytes);
  uint64_t Size() const { return size_; }
  bool InMemory() const { return !file_.valid(); }
  // The temporary file; -1 for a body held in memory.
  int File() const { return file_.get(); }

  // The bytes from `offset`, at most `length` of them (fewer at the end).
  // Raises Failure when the temporary file cannot be read.
  std::string Read(uint64_t offset, uint64_t length) const;
  // Position of the first `pattern` that starts at or after `from` and ends
  // at or before `to`; kNotFound when there is none (or `pattern` is empty).
  uint64_t Find(std::string_view pattern, uint64_t from, uint64_t to) const;
  // Writes `length` bytes from `offset` (fewer at the end) to `fd`. Returns
  // false with errno set when writing fails; raises Failure when the
  // temporary file cannot be read.
  bool CopyTo(int fd, uint64_t offset, uint64_t length) const;

 private:
  SpooledBody() = default;
  // Reads into `bytes`, which has room for `length`; the count read.
  uint64_t ReadInto(uint64_t offset, uint64_t length, char* bytes) const;
  void Note(std::string_view bytes);
  uint64_t FindNoted(std::string_view pattern, uint64_t from, uint64_t to) const;
  uint64_t FindInFile(std::string_view pattern, uint64_t from, uint64_t to) const;
  bool CopyByReading(int fd, uint64_t offset, uint64_t length) const;

  std::string memory_;
  Descriptor file_;
  uint64_t size_ = 0;
  std::string watched_;          // empty: nothing is being noted
  std::string tail_;             // the last bytes appended, fewer than watched_
  std::vector<uint64_t> noted_;  // where watched_ begins, in order
};

}  // namespace tavimo
