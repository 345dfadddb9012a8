/*
 * Tests SpooledBody, which keeps a request body in memory up to kMemoryLimit bytes and in a
 * temporary file past that. It also tests Find over a byte range, Watch, which notes a pattern's
 * places while bytes are appended, and UploadedFile, which reads or stores a slice of a shared
 * body.
 */
#include "server/spooled_body.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "platform/failure.h"
#include "platform/files.h"
#include "server/http_request.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

TEST(SpooledBodyTest, SmallBodiesStayInMemoryLargeOnesDoNot) {
  // The announced size decides where the body lives: exactly kMemoryLimit stays in memory, and one
  // byte more goes to a file.
  EXPECT_TRUE(SpooledBody(SpooledBody::kMemoryLimit).InMemory());
  EXPECT_FALSE(SpooledBody(SpooledBody::kMemoryLimit + 1).InMemory());
}

// TMPDIR points at an empty folder while a file-backed body holds bytes. The folder stays empty,
// so the temporary file has no name there. The previous TMPDIR is put back, or removed if there
// was none.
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
  // These offsets make the four pattern bytes start at 0, straddle the 256 KiB and 512 KiB marks,
  // lie mid-body, or end at the last byte.
  for (uint64_t at : {uint64_t{0}, uint64_t{256 * 1024 - 3}, uint64_t{256 * 1024 - 1},
                      uint64_t{512 * 1024 - 2}, uint64_t{1000000}, size - 4}) {
    std::string bytes = filler;
    bytes.replace(at, 4, "--X-");
    SpooledBody body(size);
    ASSERT_FALSE(body.InMemory());
    body.Append(bytes);
    EXPECT_EQ(body.Find("--X-", 0, size), at);
    // The end of the range is exclusive for the whole match: at + 4 contains it, and at + 3 cuts
    // off its last byte.
    EXPECT_EQ(body.Find("--X-", at, at + 4), at);
    EXPECT_EQ(body.Find("--X-", at, at + 3), SpooledBody::kNotFound);
    EXPECT_EQ(body.Find("--X-", at + 1, size), SpooledBody::kNotFound);
    // "aa--X-" needs two filler bytes before the pattern, so at 0 it is not found.
    EXPECT_EQ(body.Find("aa--X-", 0, size), at >= 2 ? at - 2 : SpooledBody::kNotFound);
  }
}

// A body that notes its watched pattern while the bytes arrive, in pieces of
// any size, finds every pattern that begins with it where a body that reads
// its file again finds it; also when the pattern is too common to be noted.
TEST(SpooledBodyTest, WatchedBodyFindsWhatReadingFinds) {
  const uint64_t size = 2 * SpooledBody::kMemoryLimit + 12345;
  std::mt19937 random(7);
  std::string bytes(size, 'a');
  const char alphabet[] = {'-', '-', 'X', 'a', '\r', '\n'};
  // '-' appears twice in the alphabet, so "-" occurs in about a third of all bytes and "--X" still
  // occurs often.
  for (char& c : bytes) c = alphabet[random() % sizeof alphabet];
  SpooledBody reading(size);
  reading.Append(bytes);
  for (const std::string watched : {"--X", "-"}) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{65536}, size_t{size}}) {
      SCOPED_TRACE("watching " + watched + " in pieces of " + std::to_string(piece));
      SpooledBody body(size);
      body.Watch(watched);
      // With pieces under 8 bytes only the first 300000 bytes are appended, and all ranges stay
      // within them.
      const uint64_t shown = piece < 8 ? 300000 : size;  // byte pieces take long
      for (uint64_t at = 0; at < shown; at += piece) {
        body.Append(std::string_view(bytes).substr(at, std::min<uint64_t>(piece, shown - at)));
      }
      for (const std::string& pattern :
           {watched, watched + "-", watched + "X\r", watched + "a-a"}) {
        for (uint64_t from : {uint64_t{0}, uint64_t{1}, uint64_t{4097}, shown / 2, shown - 9}) {
          // The end is drawn at random after from and capped at shown, so ranges of every length
          // are compared with the body that reads its file.
          uint64_t to = std::min(shown, from + 1 + random() % shown);
          ASSERT_EQ(body.Find(pattern, from, to), reading.Find(pattern, from, to))
              << pattern << " from " << from << " to " << to;
        }
      }
    }
  }
}

TEST(SpooledBodyTest, UploadedFileContent) {
  testing::TempFolder folder;
  auto body = std::make_shared<SpooledBody>(SpooledBody::FromText("headDATA\r\ntail"));
  UploadedFile file;
  file.source = body;
  // offset 4 and Size 6 pick "DATA\r\n" out of "headDATA\r\ntail".
  file.offset = 4;
  file.Size = 6;
  EXPECT_EQ(file.ReadAll(), "DATA\r\n");
  std::string target = folder.path() + "out.bin";
  WriteFile(target, "much longer old content");
  // StoreAs replaces the longer old content entirely and throws a Failure when the target's folder
  // does not exist.
  file.StoreAs(target);
  EXPECT_EQ(ReadFile(target), "DATA\r\n");
  EXPECT_THROW(file.StoreAs(folder.path() + "no/such/folder"), Failure);
}

}  // namespace
}  // namespace tavimo
