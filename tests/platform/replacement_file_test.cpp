#include "platform/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using testing::FailureMessage;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t PermissionBits(const std::string& path) {
  struct stat info;
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

void Write(const ReplacementFile& file, const std::string& bytes) {
  ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(ReplacementFileTest, CommitPutsTheContentInPlaceWithTheRightBits) {
  testing::ScratchFolder folder;
  mode_t saved_mask = umask(027);
  {
    ReplacementFile fresh(folder / "new.bin");
    Write(fresh, "fresh");
    EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{});  // nothing named yet
    fresh.Commit();
  }
  WriteFile(folder / "old.bin", "old content, longer");
  chmod((folder / "old.bin").c_str(), 0604);
  {
    ReplacementFile replacement(folder / "old.bin");
    Write(replacement, "new");
    replacement.Commit();
  }
  umask(saved_mask);
  EXPECT_EQ(ReadFile(folder / "new.bin"), "fresh");
  EXPECT_EQ(PermissionBits(folder / "new.bin"), 0640u);
  EXPECT_EQ(ReadFile(folder / "old.bin"), "new");
  EXPECT_EQ(PermissionBits(folder / "old.bin"), 0604u);
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"new.bin", "old.bin"}));
}

TEST(ReplacementFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
  testing::ScratchFolder folder;
  WriteFile(folder / "keep.bin", "old");
  {
    ReplacementFile abandoned(folder / "keep.bin");
    Write(abandoned, "half of the new content");
  }
  EXPECT_EQ(ReadFile(folder / "keep.bin"), "old");
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"keep.bin"});
}

TEST(ReplacementFileTest, SymbolicLinkIsReplacedNotWrittenThrough) {
  testing::ScratchFolder folder;
  std::filesystem::create_directory(folder / "images");
  WriteFile(folder / "VADoda.db", "database");
  ASSERT_EQ(symlink((folder / "VADoda.db").c_str(), (folder / "images/link.bin").c_str()), 0);
  ReplacementFile upload(folder / "images/link.bin");
  Write(upload, "upload");
  upload.Commit();
  EXPECT_EQ(ReadFile(folder / "VADoda.db"), "database");
  struct stat info;
  ASSERT_EQ(lstat((folder / "images/link.bin").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFile(folder / "images/link.bin"), "upload");
}

TEST(ReplacementFileTest, FailuresKeepTheSystemMessagesAndLeaveNothing) {
  testing::ScratchFolder folder;
  std::filesystem::create_directories(folder / "taken/inside");
  EXPECT_EQ(FailureMessage([&] { ReplacementFile missing(folder / "no/such.bin"); }),
            "Unable to create file \"" + folder / "no/such.bin" + "\": No such file or directory");
  EXPECT_EQ(FailureMessage([&] {
              ReplacementFile onto_folder(folder / "taken");
              onto_folder.Commit();
            }),
            "Unable to create file \"" + folder / "taken" + "\": Is a directory");
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"taken"});
}

// A file system of 64 KiB that the test mounts; skipped where it cannot.
class FullDisk {
 public:
  FullDisk() {
    if (geteuid() == 0 &&
        mount("tavimo-test", folder_.path().c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    }
  }
  ~FullDisk() {
    if (mounted_) umount(folder_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  std::string operator/(const std::string& name) const { return folder_ / name; }
  const std::string& path() const { return folder_.path(); }

 private:
  testing::ScratchFolder folder_;
  bool mounted_ = false;
};

TEST(ReplacementFileTest, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
  FullDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "needs root and tmpfs to mount a small file system";
  WriteFile(disk / "keep.bin", "old bytes");
  const std::string big(128 * 1024, 'x');
  for (const std::string name : {"keep.bin", "new.bin"}) {
    ReplacementFile replacement(disk / name);
    EXPECT_LT(write(replacement.fd(), big.data(), big.size()), static_cast<ssize_t>(big.size()));
  }
  EXPECT_EQ(ReadFile(disk / "keep.bin"), "old bytes");
  EXPECT_EQ(Entries(disk.path()), std::vector<std::string>{"keep.bin"});
}

TEST(ReplacementFileTest, UnnamedFileIsLinkedInPlaceOnce) {
  testing::ScratchFolder folder;
  WriteFile(folder / "target.bin", "old");
  Descriptor unnamed(CreateUnnamedFile(folder.path()));
  ASSERT_TRUE(unnamed.valid());
  ASSERT_EQ(write(unnamed.get(), "linked", 6), 6);
  ASSERT_TRUE(ReplacementFile::LinkInPlace(unnamed.get(), folder / "target.bin"));
  EXPECT_EQ(ReadFile(folder / "target.bin"), "linked");
  // Once it has a name it is no longer linked again (the caller copies).
  EXPECT_FALSE(ReplacementFile::LinkInPlace(unnamed.get(), folder / "other.bin"));
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"target.bin"});
}

}  // namespace
}  // namespace tavimo
