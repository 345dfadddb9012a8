// The content operations of UploadedFile (declared in http_request.h).
#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/replacement_file.h"
#include "server/http/http_request.h"
#include "server/http/spooled_body.h"

namespace tavimo {

std::string UploadedFile::ReadAll() const { return Read(0, Size); }

std::string UploadedFile::Read(uint64_t from, uint64_t length) const {
  if (source == nullptr || from >= Size) return {};
  return source->Read(from, std::min(length, Size - from));
}

// Content received into a file of its own in the target's folder only needs
// a name; any other is copied beside the target first.
void UploadedFile::StoreAs(const std::string& path) const {
  if (source != nullptr && source->Error() != 0) {
    errno = source->Error();
    FailWrite(path);
  }
  if (source != nullptr && !source->InMemory() && source->Size() == Size &&
      ReplacementFile::LinkInPlace(source->File(), path)) {
    return;
  }
  ReplacementFile target(path);
  if (source != nullptr && !source->CopyTo(target.fd(), 0, Size)) FailWrite(path);
  target.Commit();
}

}  // namespace tavimo
