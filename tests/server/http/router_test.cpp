/*
 * Tests two things: how PathMatchesPattern decides whether a route pattern fits a request path,
 * and how Router::Choose picks a handler from the routes given to Add. Choose falls back to a
 * route marked as default when no pattern fits. Each handler is told apart by the text it writes
 * into the response's CodeText.
 */
#include "server/http/router.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

TEST(RouterTest, PatternMatching) {
  struct Case {
    std::string pattern, path;
    bool matches;
  };
  // The cases expect letter case to be ignored and one trailing slash to be accepted, but not two.
  // A "*" segment takes the rest of the path, even nothing, as "/images" shows, and "/" also fits
  // the empty path.
  const Case cases[] = {
      {"/", "/", true},
      {"/", "", true},
      {"/", "/x", false},
      {"/upload", "/upload", true},
      {"/upload", "/UPLOAD", true},
      {"/upload", "/upload/", true},
      {"/upload", "/upload/x", false},
      {"/upload", "/uploadx", false},
      {"/upload", "/upload//", false},
      {"/images/*", "/images", true},
      {"/images/*", "/images/", true},
      {"/images/*", "/Images/a/b.png", true},
      {"/images/*", "/imagesx/a", false},
      {"/images/*", "/", false},
      {"/*", "/anything/at/all", true},
      {"/a/*/c", "/a/b/c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathMatchesPattern(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
  }
}

// The handler runs on an empty request with a sink that drops every byte. Only the name it leaves
// in CodeText is returned, or "none" when Choose gives null.
std::string Chosen(const Router& router, std::string_view path) {
  const RouteHandler* handler = router.Choose(path);
  if (handler == nullptr) return "none";
  Request request;
  Response response([](std::string_view) {});
  (*handler)(request, response);
  return response.CodeText;
}

RouteHandler Named(std::string name) {
  return [name](Request&, Response& response) { response.CodeText = name; };
}

TEST(RouterTest, RouteTableOfTheServer) {
  Router router;
  router.Add("/images/*", Named("images"), false);
  router.Add("/", Named("CGI"), true);
  router.Add("/upload", Named("Upload"), false);
  // "/upload/x" misses "/upload", so like every path no pattern fits it goes to the default "/"
  // route.
  const std::pair<std::string, std::string> cases[] = {
      {"/images", "images"},
      {"/images/a.png", "images"},
      {"/IMAGES/x/y", "images"},
      {"/upload", "Upload"},
      {"/UPLOAD/", "Upload"},
      {"/upload/x", "CGI"},
      {"/", "CGI"},
      {"", "CGI"},
      {"/menu/index.html", "CGI"},
  };
  for (const auto& [path, route] : cases) EXPECT_EQ(Chosen(router, path), route) << path;
}

// "/A" also fits "/a" but was added later, so the first added wins. "/q" fits nothing and gets
// "second", the first route marked as default, not "third".
TEST(RouterTest, FirstMatchAndFirstDefaultWin) {
  Router router;
  router.Add("/a", Named("first"), false);
  router.Add("/A", Named("second"), true);
  router.Add("/z", Named("third"), true);
  EXPECT_EQ(Chosen(router, "/a"), "first");
  EXPECT_EQ(Chosen(router, "/q"), "second");
  Router without_default;
  without_default.Add("/a", Named("a"), false);
  EXPECT_EQ(Chosen(without_default, "/b"), "none");
}

}  // namespace
}  // namespace tavimo
