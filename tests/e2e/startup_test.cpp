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

TEST(Startup, WithoutDefinitionsDatabaseEveryPathGetsTheRegistrationPage) {
  TempFolder folder;
  TestServer server(folder.path(), false);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  for (const char* target : {"/", "/upload", "/images/x.png", "/anything?x=1"}) {
    RawResponse response = ParseResponse(server.Send(GetRequest(target)));
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_NE(response.body.find("<title>初期設定画面</title>"), std::string::npos) << target;
    EXPECT_NE(response.body.find(std::string("<form action=\"") + target + "\" method=\"POST\">"),
              std::string::npos)
        << target;
  }
  server.Stop();
  EXPECT_FALSE(server.SanitizerReported()) << server.Stderr();
}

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
  int status = std::system((binary + " >" + out_path + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out_path);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("Binding of socket failed: " + std::to_string(first.port()) + "."),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace tavimo::testing
