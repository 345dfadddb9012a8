/*
 * Tests three steps for a static folder. StaticFileName turns a request path into a file name, and
 * ResolveInsideFolder keeps that name inside the folder. StaticLocation::Serve then answers with
 * the file's bytes or with a refusal page. The serving fixture builds a temporary folder holding
 * files, a subfolder, a file with the folder's own name and a named pipe, with one more file just
 * outside it.
 */
#include "server/http/static_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/files.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

TEST(StaticLocationTest, FileNameOfAPath) {
  // The first segment is dropped whatever its letter case, with at most two slashes after it, and
  // percent escapes stay undecoded. With no slash after the segment, the segment itself is the
  // name.
  const std::pair<std::string, std::string> cases[] = {
      {"/images/a.png", "a.png"}, {"/images/sub/a.png", "sub/a.png"},
      {"/images", "images"},      {"/images/", ""},
      {"/images//a", "a"},        {"/images///a", "/a"},
      {"/IMAGES/a", "a"},         {"/images/%2e%2e/x", "%2e%2e/x"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(StaticFileName(path), name) << path;
}

TEST(StaticLocationTest, ResolvingStaysInsideTheFolder) {
  // Dot segments are folded before the check, so "../images/a.png" comes back inside and is
  // accepted. A result outside "/srv/images" gives nullopt. A leading slash is joined under the
  // folder, and "%2f" is not taken as a separator.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.png", "/srv/images/a.png"},
      {"./sub/../a.png", "/srv/images/a.png"},
      {"sub/", "/srv/images/sub/"},
      {"sub/..", "/srv/images"},
      {"..", std::nullopt},
      {"../images/a.png", "/srv/images/a.png"},
      {"../images2/a.png", std::nullopt},
      {"../../../../etc/passwd", std::nullopt},
      {"a/../../b", std::nullopt},
      {"/etc/passwd", "/srv/images/etc/passwd"},
      {"..%2f..%2fetc", "/srv/images/..%2f..%2fetc"},
      {"...", "/srv/images/..."},
      {"x/.../../y", "/srv/images/x/y"},
  };
  for (const auto& [name, full] : cases) {
    EXPECT_EQ(ResolveInsideFolder("/srv/images/", name), full) << name;
  }
}

class StaticLocationServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = root_.path() + "images/";
    std::filesystem::create_directories(folder_ + "sub");
    WriteFile(folder_ + "a.png", "PNGDATA");
    WriteFile(folder_ + "images", "same name");
    WriteFile(folder_ + "sub/b.txt", "b");
    WriteFile(root_.path() + "secret.txt", "secret");
    // The pipe lets Refusals check that something other than a regular file is answered with 404.
    mkfifo((folder_ + "pipe").c_str(), 0600);
  }

  std::string Serve(std::string method, std::string path) {
    std::string wire;
    Request request;
    request.Method = std::move(method);
    request.Path = std::move(path);
    {
      // Every byte the response writes, head and body alike, is appended to wire. SendContent
      // sends the whole answer before the inner block ends.
      Response response([&wire](std::string_view bytes) { wire.append(bytes); });
      StaticLocation(folder_).Serve(request, response);
      response.SendContent();
    }
    return wire;
  }

  testing::TempFolder root_;
  std::string folder_;
};

TEST_F(StaticLocationServeTest, ServesFilesAsOctetStream) {
  EXPECT_EQ(Serve("GET", "/images/a.png"),
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 7\r\n"
            "Content-Type: Application/octet-stream\r\n\r\nPNGDATA");
  // Neither the method's letter case nor the first segment's stops a file from being served.
  EXPECT_NE(Serve("get", "/Images/sub/b.txt").find("\r\n\r\nb"), std::string::npos);
  // Since "/images" gives the name "images", it serves the file of that name inside the folder.
  EXPECT_NE(Serve("GET", "/images").find("\r\n\r\nsame name"), std::string::npos);
}

TEST_F(StaticLocationServeTest, Refusals) {
  const std::string tail = "\r\nContent-Type: text/html\r\n\r\n";
  // An empty name gives 400 and a name leaving the folder gives 403. A folder, a pipe, a slash
  // after a file name, an undecoded escape and an embedded NUL byte each give 404.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{"POST", "/images/a.png"},
       "HTTP/1.1 405 Method Not Allowed\r\nStatus: 405 Method not allowed"},
      {{"GET", "/images/"}, "HTTP/1.1 400 Bad Request\r\nStatus: 400 Bad request"},
      {{"GET", "/images/../secret.txt"}, "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden"},
      {{"GET", "/images/sub/../../secret.txt"}, "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden"},
      {{"GET", "/images/missing.png"}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", "/images/sub"}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", "/images/sub/.."}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", "/images/a.png/"}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", "/images/pipe"}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", "/images/%61.png"}, "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
      {{"GET", std::string("/images/a.png\0x", 15)},
       "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found"},
  };
  for (const auto& [request, head] : cases) {
    EXPECT_EQ(Serve(request.first, request.second), head + tail) << request.second;
  }
}

// The constructor checks the folder itself, so a missing one fails before any request is served.
TEST(StaticLocationFolderTest, FolderMustExist) {
  try {
    StaticLocation location("/no/such/folder/images/");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "Directory \"/no/such/folder/images/\" does not exist");
  }
}

}  // namespace
}  // namespace tavimo
