// The route table: path patterns tried in registration order, with a
// default route for every path that no pattern matches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

using RouteHandler = std::function<void(Request&, Response&)>;

// Pattern and path are compared segment by segment ("/" separates them, a
// leading "/" and a final "/" of the path are ignored), each segment with
// ASCII letter case ignored. A pattern segment "*" matches the rest of the
// path, any number of segments including none; otherwise both must end
// together.
bool PathMatchesPattern(std::string_view pattern, std::string_view path);

class Router {
 public:
  void Add(std::string pattern, RouteHandler handler, bool is_default);
  // The handler of the first route whose pattern matches `path`, else of the
  // first default route; null when there is neither.
  const RouteHandler* Choose(std::string_view path) const;

 private:
  struct Route {
    std::string pattern;
    RouteHandler handler;
    bool is_default;
  };
  std::vector<Route> routes_;
};

}  // namespace tavimo
