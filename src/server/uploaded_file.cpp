// The content operations of UploadedFile (declared in http_request.h).
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "platform/failure.h"
#include "platform/files.h"
#include "server/http_request.h"
#include "server/spooled_body.h"
#include "server/unique_fd.h"

namespace tavimo {

std::string UploadedFile::ReadAll() const {
  if (source == nullptr) return {};
  return source->Read(offset, Size);
}

void UploadedFile::CopyToFile(const std::string& path) const {
  UniqueFd file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.Valid()) FailCreate(path);
  if (source != nullptr && !source->CopyTo(file.Get(), offset, Size)) {
    throw Failure("Unable to write file \"" + path + "\": " + strerror(errno));
  }
}

}  // namespace tavimo
