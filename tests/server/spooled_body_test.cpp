#include "server/spooled_body.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/files.h"
#include "server/http_request.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

TEST(SpooledBodyTest, SmallBodiesStayInMemoryLargeOnesDoNot) {
  EXPECT_TRUE(SpooledBody(SpooledBody::kMemoryLimit).InMemory());
  EXPECT_FALSE(SpooledBody(SpooledBody::kMemoryLimit + 1).InMemory());
}

TEST(SpooledBodyTest, TemporaryFileHasNoName) {
  testing::TempFolder folder;
  const char* saved = getenv("TMPDIR");
  std::string previous = saved ? saved : "";
  setenv("TMPDIR", folder.path().c_str(), 1);
  {
    SpooledBody body(SpooledBody::kMemoryLimit * 2);
    body.Append("abc");
    EXPECT_EQ(body.Read(0, 10), "abc");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  }
  if (saved) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(SpooledBodyTest, FindsPatternsAcrossReadWindows) {
  const uint64_t size = 3 * SpooledBody::kMemoryLimit;
  std::string filler(size, 'a');
  for (uint64_t at : {uint64_t{0}, uint64_t{256 * 1024 - 3}, uint64_t{256 * 1024 - 1},
                      uint64_t{512 * 1024 - 2}, uint64_t{1000000}, size - 4}) {
    std::string bytes = filler;
    bytes.replace(at, 4, "--X-");
    SpooledBody body(size);
    ASSERT_FALSE(body.InMemory());
    body.Append(bytes);
    EXPECT_EQ(body.Find("--X-", 0, size), at);
    EXPECT_EQ(body.Find("--X-", at, at + 4), at);
    EXPECT_EQ(body.Find("--X-", at, at + 3), SpooledBody::kNotFound);
    EXPECT_EQ(body.Find("--X-", at + 1, size), SpooledBody::kNotFound);
    EXPECT_EQ(body.Find("aa--X-", 0, size), at >= 2 ? at - 2 : SpooledBody::kNotFound);
  }
}

TEST(SpooledBodyTest, UploadedFileContent) {
  testing::TempFolder folder;
  auto body = std::make_shared<SpooledBody>(SpooledBody::FromText("headDATA\r\ntail"));
  UploadedFile file;
  file.source = body;
  file.offset = 4;
  file.Size = 6;
  EXPECT_EQ(file.ReadAll(), "DATA\r\n");
  std::string target = folder.path() + "out.bin";
  WriteFile(target, "much longer old content");
  file.CopyToFile(target);
  EXPECT_EQ(ReadFile(target), "DATA\r\n");
  EXPECT_THROW(file.CopyToFile(folder.path() + "no/such/folder"), Failure);
}

}  // namespace
}  // namespace tavimo
