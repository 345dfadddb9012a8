// A location whose paths name files of one folder, served as they are to
// every client without credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

class StaticLocation {
 public:
  // Raises Failure("Directory "<folder>" does not exist") when `folder` is no
  // existing folder.
  explicit StaticLocation(std::string folder);

  // GET only (405 "Method not allowed"); no file name: 400 "Bad request"; a
  // name that leaves the folder: 403 "Forbidden"; no such file (a folder does
  // not count): 404 "Not found"; otherwise 200 with the file's bytes as
  // "Application/octet-stream". Refusals have an empty body.
  void Serve(const Request& request, Response& response) const;

 private:
  std::string folder_;
};

// The file name of a request path: without its leading "/", then without its
// first segment and the "/" after it when there is that "/", then without one
// more leading "/". Percent escapes are not decoded.
std::string StaticFileName(std::string_view path);

// `folder` followed by `name`, with "." and ".." segments resolved; nothing
// when the result lies outside `folder`. Reads no file system.
std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view name);

}  // namespace tavimo
