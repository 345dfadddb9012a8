// The content operations of UploadedFile (declared in http_request.h).
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <algorithm>

#include "platform/descriptor.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "server/http_request.h"
#include "server/spooled_body.h"

namespace tavimo {

// Reads every byte of the part by asking Read for all Size bytes from its start, so an empty part
// or one without a source gives an empty string.
std::string UploadedFile::ReadAll() const { return Read(0, Size); }

std::string UploadedFile::Read(uint64_t from, uint64_t length) const {
  // A missing source or a start at or past Size gives nothing; otherwise length is cut to what is
  // left, so from 8 of 10 bytes asks the body for at most 2.
  if (source == nullptr || from >= Size) return {};
  return source->Read(offset + from, std::min(length, Size - from));
}

void UploadedFile::CopyToFile(const std::string& path) const {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) FailCreate(path);
  // Without a source the file is still created and left empty.
  if (source != nullptr && !source->CopyTo(file.get(), offset, Size)) {
    throw Failure("Unable to write file \"" + path + "\": " + strerror(errno));
  }
}

}  // namespace tavimo
