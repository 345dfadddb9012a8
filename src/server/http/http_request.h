// The request as every route handler sees it. Built by the HTTP service from
// the bytes of one connection; handlers read it, and the page engine also
// writes into ContentFields.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/name_value_list.h"

namespace tavimo {

class SpooledBody;

// The uploaded file of a multipart body. Its content is a SpooledBody of its
// own: for an upload from a client, a file without a name whose descriptor
// is closed with the last copy of this object, with the request at the
// latest; the content is gone then unless StoreAs linked it into place.
class UploadedFile {
 public:
  std::string FieldName;
  std::string FileName;  // the client's file name, as sent
  std::string ContentType;
  uint64_t Size = 0;

  // The whole content as bytes (for small files).
  std::string ReadAll() const;
  // The content from `from`, at most `length` bytes (fewer at its end).
  std::string Read(uint64_t from, uint64_t length) const;
  // Stores the content as the file `path`, replacing a file of that name
  // (a symbolic link itself, not its target) only once the content is
  // complete, with the read, write and execute bits of the file it replaces,
  // or 0666 less the umask. Raises "Unable to create file ..." when the file
  // cannot be created or put in place, or when it exists and this process may
  // not write it (judged as an open for writing would judge it), a write
  // failure otherwise; after a failure the old file is untouched and no
  // temporary file is left.
  void StoreAs(const std::string& path) const;

  // The content: the first `Size` bytes of the source.
  std::shared_ptr<const SpooledBody> source;
};

class Request {
 public:
  std::string Method;
  std::string URL;        // the request target as sent: path and query
  std::string Path;       // URL up to its first "?"
  std::string QueryText;  // URL after its first "?"
  std::string RemoteAddress;
  std::vector<std::pair<std::string, std::string>> Headers;
  NameValueList QueryFields;
  NameValueList ContentFields;
  // At most one: the last part of the body that carries a file.
  std::vector<UploadedFile> Files;

  // Value of the header, names compared with letter case ignored; a header
  // given twice keeps its last value; empty when absent.
  std::string Header(std::string_view name) const;
  // As Header, but nullopt when absent, for headers whose presence matters.
  std::optional<std::string> FindHeader(std::string_view name) const;
  std::string Authorization() const { return Header("Authorization"); }
};

}  // namespace tavimo
