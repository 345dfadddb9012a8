// The content of one uploaded file. It is written, while the request body
// arrives, to a file without a name in the folder that the service receives
// uploads in (the folder "images"), so an upload of any size costs the
// server only a fixed amount of memory, and storing it there later needs
// only a name, not a copy. The file disappears with the last reference
// unless it was given a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace tavimo {

class SpooledBody {
 public:
  // An empty content whose bytes go to a file without a name in `folder`,
  // or, when none can be made there, in the system's temporary folder.
  // Never raises: a failure to create or write the file is kept (Error).
  explicit SpooledBody(const std::string& folder);
  // A content held in memory, whatever its size (tests, small inputs).
  static SpooledBody FromText(std::string text);

  // Adds bytes at the end. Never raises; after a failure of the file,
  // further bytes are counted but not kept.
  void Append(std::string_view bytes);
  uint64_t Size() const { return size_; }
  bool InMemory() const { return in_memory_; }
  // The file; -1 for a content held in memory or a file that failed.
  int File() const { return file_.get(); }
  // errno of the first failure to create or write the file; 0 when none.
  int Error() const { return error_; }

  // The bytes from `offset`, at most `length` of them (fewer at the end).
  // Raises Failure when the file failed or cannot be read.
  std::string Read(uint64_t offset, uint64_t length) const;
  // Writes `length` bytes from `offset` (fewer at the end) to `fd`. Returns
  // false with errno set when writing fails; raises Failure when the file
  // failed or cannot be read.
  bool CopyTo(int fd, uint64_t offset, uint64_t length) const;

 private:
  SpooledBody() = default;
  // Reads into `bytes`, which has room for `length`; the count read.
  uint64_t ReadInto(uint64_t offset, uint64_t length, char* bytes) const;
  bool CopyByReading(int fd, uint64_t offset, uint64_t length) const;
  void CheckUsable() const;

  bool in_memory_ = true;
  std::string memory_;
  Descriptor file_;
  int error_ = 0;
  uint64_t size_ = 0;
};

// The folder for temporary files: TMPDIR, else "/tmp".
std::string TemporaryFolder();

}  // namespace tavimo
