/*
 * Tests SpooledBody, which holds a request body either in memory or in a file with no name. It
 * also tests UploadedFile, which names the first Size bytes of such a body as its source and
 * writes them to a path with StoreAs.
 */
#include "server/http/spooled_body.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "platform/failure.h"
#include "platform/files.h"
#include "server/http/http_request.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

TEST(SpooledBodyTest, FileHasNoNameAndLiesInTheGivenFolder) {
  testing::TempFolder folder;
  SpooledBody body(folder.path());
  ASSERT_FALSE(body.InMemory());
  body.Append("abc");
  body.Append(std::string(300000, 'x'));
  EXPECT_EQ(body.Size(), 300003u);
  EXPECT_EQ(body.Read(0, 5), "abcxx");
  EXPECT_EQ(body.Read(300001, 10), "xx");
  // The folder stays empty because the spool file has no name. Equal device numbers show it still
  // lies on the folder's file system.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  struct stat in_folder, spool;
  ASSERT_EQ(stat(folder.path().c_str(), &in_folder), 0);
  ASSERT_EQ(fstat(body.File(), &spool), 0);
  EXPECT_EQ(spool.st_dev, in_folder.st_dev);
}

TEST(SpooledBodyTest, FolderThatCannotTakeFilesFallsBackToTheTemporaryFolder) {
  // A folder that cannot take files is not reported through Error, and appending and reading still
  // work.
  SpooledBody body("/no/such/folder/");
  EXPECT_EQ(body.Error(), 0);
  body.Append("abc");
  EXPECT_EQ(body.Read(0, 3), "abc");
}

TEST(SpooledBodyTest, UploadedFileContentIsStoredInPlaceOrCopied) {
  testing::TempFolder folder;
  auto in_memory = std::make_shared<SpooledBody>(SpooledBody::FromText("DATA\r\ntail"));
  UploadedFile part;
  part.source = in_memory;
  // Size takes only the first six bytes, so "tail" is never read or stored. Storing over the
  // longer old file leaves just those six bytes.
  part.Size = 6;
  EXPECT_EQ(part.ReadAll(), "DATA\r\n");
  std::string target = folder.path() + "out.bin";
  WriteFile(target, "much longer old content");
  part.StoreAs(target);
  EXPECT_EQ(ReadFile(target), "DATA\r\n");
  EXPECT_THROW(part.StoreAs(folder.path() + "no/such/folder"), Failure);

  auto spooled = std::make_shared<SpooledBody>(folder.path());
  spooled->Append("whole content");
  UploadedFile whole;
  whole.source = spooled;
  whole.Size = spooled->Size();
  whole.StoreAs(target);
  whole.StoreAs(folder.path() + "again.bin");  // linked once, then copied
  EXPECT_EQ(ReadFile(target), "whole content");
  EXPECT_EQ(ReadFile(folder.path() + "again.bin"), "whole content");
  struct stat stored;
  ASSERT_EQ(stat(target.c_str(), &stored), 0);
  // A link count of one shows that the target does not share its inode with the second stored
  // file.
  EXPECT_EQ(stored.st_nlink, 1u);
}

}  // namespace
}  // namespace tavimo
