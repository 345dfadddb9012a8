/*
 * Tests the file helpers against the real file system: copying keeps the bytes and the permission
 * bits less the umask, renaming replaces a target, existence and size checks follow links,
 * failures name the path and the system's reason, and the executable path is fully resolved. Each
 * test works in its own ScratchFolder, which is removed when the test ends. PermissionBits reads
 * the bits of a copy back for comparison.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/failure.h"
#include "platform/scratch_folder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using testing::FailureMessage;

// Returns the permission, set-id and sticky bits of `path`, following a final link; the stat
// result is not looked at, so it is only called on a file the test has just created.
mode_t PermissionBits(const std::string& path) {
  struct stat info;
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Sets the process's file-creation mask for one test.
class UmaskScope {
 public:
  // umask returns the mask it replaces, so one call both sets the new mask and keeps the old one.
  // The destructor puts the old mask back even when an ASSERT leaves the loop early.
  explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
  ~UmaskScope() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(FilesTest, CopyKeepsBytesAndPermissionBitsLessTheUmask) {
  testing::ScratchFolder folder;
  // The length 10 is given so that the embedded NUL is kept; the CR, LF and 0xff bytes would
  // differ after a text-mode or NUL-terminated copy.
  std::string bytes("binary\0\r\n\xff", 10);
  bytes += std::string(200000, 'x');  // more than one read's worth
  struct Case {
    mode_t source;
    mode_t mask;
    mode_t copy;
  };
  // Each case is source bits, umask and expected copy bits. The umask clears what it masks: 0777
  // under 027 gives 0777 & ~027 = 0750, while 0640 under 022 loses nothing.
  for (const Case& c :
       {Case{0640, 022, 0640}, Case{0777, 027, 0750}, Case{0600, 0, 0600}, Case{0755, 022, 0755}}) {
    UmaskScope mask(c.mask);
    std::string from = folder / "db";
    std::string to = folder / "copy";
    WriteFile(from, bytes);
    chmod(from.c_str(), c.source);
    // The old copy is removed so that every case creates its copy afresh under that case's umask.
    unlink(to.c_str());
    ASSERT_TRUE(CopyFile(from, to));
    EXPECT_EQ(ReadFile(to), bytes);
    EXPECT_EQ(PermissionBits(to), c.copy) << std::oct << c.source << " " << c.mask;
  }
  // A missing source fails and creates no target; a target inside a folder that does not exist
  // fails too.
  EXPECT_FALSE(CopyFile(folder / "missing", folder / "other"));
  EXPECT_FALSE(FileExists(folder / "other"));
  EXPECT_FALSE(CopyFile(folder / "db", folder / "no/such/folder"));
}

TEST(FilesTest, RenameReplacesAnExistingTarget) {
  testing::ScratchFolder folder;
  std::string database = folder / "a b.db";
  std::string backup = database + "_bkp";
  WriteFile(database, "new");
  WriteFile(backup, "old backup");
  // The space in the name checks that the path is passed whole. After the rename the backup holds
  // "new", a second rename fails because the source is gone, and DeleteFile reports false once
  // nothing is left to delete.
  ASSERT_TRUE(RenameFile(database, backup));
  EXPECT_FALSE(FileExists(database));
  EXPECT_EQ(ReadFile(backup), "new");
  EXPECT_FALSE(RenameFile(database, backup));
  EXPECT_TRUE(DeleteFile(backup));
  EXPECT_FALSE(DeleteFile(backup));
}

TEST(FilesTest, ExistenceAndSize) {
  testing::ScratchFolder folder;
  std::string file = folder / "f";
  WriteFile(file, "12345");
  // FileExists follows links, so a link to a file counts and a dangling link does not, while a
  // folder is not a file.
  symlink(file.c_str(), (folder / "link").c_str());
  symlink((folder / "gone").c_str(), (folder / "dangling").c_str());
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(folder / "link"));
  EXPECT_FALSE(FileExists(folder / "dangling"));
  EXPECT_FALSE(FileExists(folder.path()));
  EXPECT_TRUE(DirectoryExists(folder.path()));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_EQ(FileSize(file), 5);
  // A missing path gives -1 and an empty file gives 0, so the two cases stay apart.
  EXPECT_EQ(FileSize(folder / "gone"), -1);
  WriteFile(file, "");
  EXPECT_EQ(FileSize(file), 0);
}

TEST(FilesTest, FailuresNameThePathAndTheSystemReason) {
  testing::ScratchFolder folder;
  // Each expected message ends with the system's text for a missing entry: reading fails at open,
  // and writing into a missing folder fails at create.
  EXPECT_EQ(FailureMessage([&] { ReadFile(folder / "log.txt"); }),
            "Unable to open file \"" + folder / "log.txt" + "\": No such file or directory");
  EXPECT_EQ(FailureMessage([&] { WriteFile(folder / "x/y", "z"); }),
            "Unable to create file \"" + folder / "x/y" + "\": No such file or directory");
}

TEST(FilesTest, ExecutablePathIsTheResolvedRunningProgram) {
  std::string path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_TRUE(FileExists(path));
  // realpath resolves every link and relative part, so equality shows that ExecutablePath already
  // returns the canonical absolute path.
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(path.c_str(), resolved), nullptr);
  EXPECT_EQ(path, resolved);  // no link left in it
}

}  // namespace
}  // namespace tavimo
