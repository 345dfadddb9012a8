// Routing and the static location's name resolution decide which file of the
// disk a path without credentials can reach: whatever the spelling, a name
// either stays inside the folder "images" or is refused.
#include "fuzz/fuzz_input.h"
#include "server/http/router.h"
#include "server/http/static_location.h"

using tavimo::fuzzing::HasSegment;
using tavimo::fuzzing::Require;

namespace {

constexpr std::string_view kFolder = "/srv/site/images/";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path(reinterpret_cast<const char*>(data), size);

  Require(tavimo::PathMatchesPattern("*", path), "\"*\" matches every path");
  tavimo::PathMatchesPattern("images/*", path);
  tavimo::PathMatchesPattern("upload", path);

  std::string name = tavimo::StaticFileName(path);
  Require(name.size() <= path.size(), "the file name is a piece of the path");
  std::optional<std::string> full = tavimo::ResolveInsideFolder(kFolder, name);
  if (full) {
    Require(*full == "/srv/site/images" || full->starts_with(kFolder),
            "resolved name inside the folder");
    Require(!HasSegment(*full, ".") && !HasSegment(*full, ".."),
            "no \".\" or \"..\" left in a resolved name");
  }
  return 0;
}
