// The real binary's start-up: route table, port, and the failures that stop
// it before it serves.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/test_server.h"

namespace tavimo::testing {
namespace {
namespace fs = std::filesystem;

// With no "VADoda.db" in the folder, every target tried gets status 200 and the set-up page,
// including the static "/images/..." one and one with a query. The page's form posts back to the
// very target that was asked for.
TEST(Startup, WithoutDefinitionsDatabaseEveryPathGetsTheRegistrationPage) {
  TempFolder folder;
  TestServer server(folder.path(), false);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  for (const char* target : {"/", "/upload", "/images/x.png", "/anything?x=1"}) {
    RawResponse response = ParseResponse(server.Send(GetRequest(target)));
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_NE(response.body.find("<title>初期設定画面</title>"), std::string::npos) << target;
    // The target goes into the action attribute as sent, so "/anything?x=1" must show up with its
    // query.
    EXPECT_NE(response.body.find(std::string("<form action=\"") + target + "\" method=\"POST\">"),
              std::string::npos)
        << target;
  }
  server.Stop();
  EXPECT_FALSE(server.SanitizerReported()) << server.Stderr();
}

// The folder gets a database with one unrelated table but no "images" folder. The server then ends
// with status 217 before serving, and its error names the folder with a trailing slash.
TEST(Startup, MissingImagesFolderStopsTheServer) {
  TempFolder folder;
  TestServer server(folder.path(), false);
  ExecScript(folder.path() + "VADoda.db", "CREATE TABLE t(a);");
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.exit_status(), 217);
  EXPECT_NE(server.Stderr().find("Directory \"" + folder.path() + "images/\" does not exist"),
            std::string::npos)
      << server.Stderr();
}

TEST(Startup, PortInUseIsReportedOnStandardOutputWithStatusZero) {
  TempFolder folder;
  TestServer first(folder.path(), false);
  ASSERT_TRUE(first.Start());
  // The same file name in another folder asks for the same port.
  TempFolder other;
  std::string binary = other.path() + fs::path(first.binary()).filename().string();
  fs::copy_file(first.binary(), binary);
  std::string out_path = other.path() + "out";
  // std::system returns a wait status, hence WIFEXITED and WEXITSTATUS. Both output streams go to
  // one file, which must hold the bind failure naming the first server's port, while the exit
  // status stays 0.
  int status = std::system((binary + " >" + out_path + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out_path);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("Binding of socket failed: " + std::to_string(first.port()) + "."),
            std::string::npos)
      << out;
}

TEST(Startup, ALogThatCannotBeReadStopsTheServer) {
  TempFolder folder;
  TestServer server(folder.path(), true);
  // A directory where the log file is expected makes opening it fail. Only the path and the colon
  // after it are checked, not the reason that follows.
  fs::create_directory(folder.path() + "log.txt");
  EXPECT_FALSE(server.Start());
  EXPECT_EQ(server.exit_status(), 217);
  EXPECT_NE(server.Stderr().find("Unable to open file \"" + folder.path() + "log.txt\": "),
            std::string::npos)
      << server.Stderr();
}

// The static location answers without credentials, with the exact framing.
TEST(Startup, StaticLocationAnswersWithExactFraming) {
  TempFolder folder;
  TestServer server(folder.path(), true);
  ExecScript(folder.path() + "VADoda.db", "CREATE TABLE t(a);");
  fs::create_directories(folder.path() + "images/sub");
  {
    // The length argument keeps the embedded NUL, so this body with its NUL and CR must come back
    // byte for byte.
    std::ofstream(folder.path() + "images/sub/a.png", std::ios::binary)
        << std::string("P\0N\rG", 5);
  }
  { std::ofstream(folder.path() + "images/images") << "self"; }
  { std::ofstream(folder.path() + "secret.txt") << "no"; }
  ASSERT_TRUE(server.Start()) << server.Stderr();

  // Each request is matched against the whole response. A "/images" prefix works in any letter
  // case, with "." and ".." resolved inside it, and the bare "/images" serves the file
  // "images/images". The folder itself gives 400, a missing file or a subfolder gives 404, ".."
  // climbing out to "secret.txt" gives 403, and POST gives 405. Errors carry no length and no
  // body.
  struct Case {
    std::string request;
    std::string expected;
  } cases[] = {
      {GetRequest("/images/sub/a.png"),
       "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 5\r\n"
       "Content-Type: Application/octet-stream\r\n\r\n" +
           std::string("P\0N\rG", 5)},
      {GetRequest("/Images/sub/./x/../a.png"),
       "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 5\r\n"
       "Content-Type: Application/octet-stream\r\n\r\n" +
           std::string("P\0N\rG", 5)},
      {GetRequest("/images"),
       "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 4\r\n"
       "Content-Type: Application/octet-stream\r\n\r\nself"},
      {GetRequest("/images/"),
       "HTTP/1.1 400 Bad Request\r\nStatus: 400 Bad request\r\nContent-Type: text/html\r\n\r\n"},
      {GetRequest("/images/missing.png"),
       "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found\r\nContent-Type: text/html\r\n\r\n"},
      {GetRequest("/images/sub"),
       "HTTP/1.1 404 Not Found\r\nStatus: 404 Not found\r\nContent-Type: text/html\r\n\r\n"},
      {GetRequest("/images/../secret.txt"),
       "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden\r\nContent-Type: text/html\r\n\r\n"},
      {GetRequest("/images/sub/../../secret.txt"),
       "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden\r\nContent-Type: text/html\r\n\r\n"},
      {"POST /images/sub/a.png HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed\r\nStatus: 405 Method not allowed\r\nContent-Type: "
       "text/html\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(server.Send(c.request), c.expected) << c.request;
  server.Stop();
  EXPECT_FALSE(server.SanitizerReported()) << server.Stderr();
}

}  // namespace
}  // namespace tavimo::testing
