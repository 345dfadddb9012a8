#include "server/http/router.h"

#include "platform/text.h"

namespace tavimo {
namespace {

// Segments of a routing path: a "/" is added to the end when there is none,
// the leading "/" is dropped, and every "/" then ends one segment.
std::vector<std::string_view> Segments(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

}  // namespace

bool PathMatchesPattern(std::string_view pattern, std::string_view path) {
  std::vector<std::string_view> wanted = Segments(pattern);
  std::vector<std::string_view> given = Segments(path);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == "*") return true;
    if (i >= given.size() || !EqualsIgnoreCase(wanted[i], given[i])) return false;
  }
  return wanted.size() == given.size();
}

void Router::Add(std::string pattern, RouteHandler handler, bool is_default) {
  routes_.push_back({std::move(pattern), std::move(handler), is_default});
}

const RouteHandler* Router::Choose(std::string_view path) const {
  for (const Route& route : routes_) {
    if (PathMatchesPattern(route.pattern, path)) return &route.handler;
  }
  for (const Route& route : routes_) {
    if (route.is_default) return &route.handler;
  }
  return nullptr;
}

}  // namespace tavimo
