#include "server/http/static_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavimo {
namespace {

void Refuse(Response& response, int code, std::string_view text) {
  response.Code = code;
  response.CodeText = text;
}

// Lexical resolution: "." is dropped, ".." removes the segment before it (or
// stays at the start of a relative path), repeated "/" count as one. A final
// "/" is kept, so a file name ending with "/" never names a file.
std::string ResolveDots(std::string_view path) {
  bool absolute = path.starts_with('/');
  bool trailing_slash = path.ends_with('/');
  std::vector<std::string_view> kept;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (segment != ".." || !absolute) {
      kept.push_back(segment);
    }
  }
  std::string resolved = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) resolved += '/';
    resolved.append(kept[i]);
  }
  if (trailing_slash && !kept.empty()) resolved += '/';
  return resolved;
}

// Opens a regular file for reading and answers its descriptor for the
// response to own, or -1 for anything else. Non-blocking open keeps a named
// pipe from holding up the server; a name holding a NUL byte could only name
// a shorter path, so it names nothing.
int OpenRegularFile(const std::string& path, int64_t& size) {
  if (path.find('\0') != std::string::npos) return -1;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  size = info.st_size;
  return fd;
}

}  // namespace

StaticLocation::StaticLocation(std::string folder) : folder_(std::move(folder)) {
  if (!DirectoryExists(folder_)) throw Failure("Directory \"" + folder_ + "\" does not exist");
}

void StaticLocation::Serve(const Request& request, Response& response) const {
  if (!EqualsIgnoreCase(request.Method, "GET")) return Refuse(response, 405, "Method not allowed");
  std::string name = StaticFileName(request.Path);
  if (name.empty()) return Refuse(response, 400, "Bad request");
  std::optional<std::string> full_name = ResolveInsideFolder(folder_, name);
  if (!full_name) return Refuse(response, 403, "Forbidden");
  int64_t size = 0;
  int fd = OpenRegularFile(*full_name, size);
  if (fd < 0) return Refuse(response, 404, "Not found");
  response.ContentType = "Application/octet-stream";
  response.SetContentStream(fd, size);
}

std::string StaticFileName(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  size_t slash = path.find('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(path);
}

std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view name) {
  std::string base = ResolveDots(folder);
  std::string full = ResolveDots(std::string(folder) + "/" + std::string(name));
  if (!base.ends_with('/')) base += '/';
  if (full + "/" == base || full.starts_with(base)) return full;
  return std::nullopt;
}

}  // namespace tavimo
