/*
 * Tests ReplacementFile, which hands out a descriptor for new content and puts that content at the
 * target path only on Commit. It also tests LinkInPlace, which gives a name to a file created
 * without one. The checks cover content and permission bits after Commit, and show that an
 * abandoned or failed replacement leaves the old file and no temporary entry. They show too that a
 * symbolic link at the target is replaced, not written through, and that write protection holds as
 * an open for writing would decide it, also under an ordinary user's ids and on a full file
 * system.
 */
#include "platform/replacement_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Sorted so that comparisons do not depend on directory order; any temporary file a replacement
// leaves shows up as an extra name.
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
  // lstat does not follow a final link, so a path that is a link reports the link's own bits.
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

void Write(const ReplacementFile& file, const std::string& bytes) {
  // Writes the whole string in one call; a short or failed write fails the test.
  ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(ReplacementFileTest, CommitPutsTheContentInPlaceWithTheRightBits) {
  testing::ScratchFolder folder;
  // Under mask 027 a fresh file is expected to get 0640, which is what 0666 leaves under this
  // mask, while an existing target keeps its own bits.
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
  // The replaced file keeps its previous 0604 instead of the 0640 the mask would give a new file.
  EXPECT_EQ(PermissionBits(folder / "old.bin"), 0604u);
  EXPECT_EQ(Entries(folder.path()), (std::vector<std::string>{"new.bin", "old.bin"}));
}

TEST(ReplacementFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
  testing::ScratchFolder folder;
  WriteFile(folder / "keep.bin", "old");
  {
    // Destroyed without Commit: the half-written content goes with it, and the old file and the
    // folder listing stay as they were.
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
  // images/link.bin points at the database outside images. The commit must put a regular file at
  // the link's name and leave the database untouched.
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
  // Both failures name the target and keep the system's text: a missing folder gives "No such file
  // or directory", and a folder in the target's place gives "Is a directory", whichever of
  // construction or Commit raises it.
  EXPECT_EQ(FailureMessage([&] { ReplacementFile missing(folder / "no/such.bin"); }),
            "Unable to create file \"" + folder / "no/such.bin" + "\": No such file or directory");
  EXPECT_EQ(FailureMessage([&] {
              ReplacementFile onto_folder(folder / "taken");
              onto_folder.Commit();
            }),
            "Unable to create file \"" + folder / "taken" + "\": Is a directory");
  // Only the folder made above remains, so neither failure left a temporary file.
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"taken"});
}

// Stores "new" at `path`, copied into a replacement or linked in place.
void Store(const std::string& path, bool linked) {
  // The copied way writes through a ReplacementFile. The linked way writes an unnamed file in the
  // target's folder and gives it the target's name with LinkInPlace, raising through FailCreate if
  // the file cannot be made or written.
  if (!linked) {
    ReplacementFile copy(path);
    Write(copy, "new");
    copy.Commit();
    return;
  }
  // The folder is the text before the last '/'; every path passed in here holds one.
  Descriptor unnamed(CreateUnnamedFile(path.substr(0, path.rfind('/'))));
  if (!unnamed.valid() || write(unnamed.get(), "new", 3) != 3) FailCreate(path);
  if (!ReplacementFile::LinkInPlace(unnamed.get(), path)) throw Failure("not linked");
}

// What an open of `path` for writing says, as the store once opened its
// target: empty when it may be written, else the system's reason.
std::string OpenForWritingRefusal(const std::string& path) {
  // Opens without O_CREAT or O_TRUNC, so the probe changes nothing; open follows a final link, so
  // a link to a read-only file is refused as well.
  Descriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return file.valid() ? "" : std::strerror(errno);
}

// Replaces a file of each kind in `folder` by both ways under this process's
// ids. Whatever an open for writing refuses is refused with its reason and
// left as it was; the rest is replaced and keeps its bits less set-id and
// sticky bits. Returns the differences, one line each (empty when none),
// so that a child process can report them too.
std::string WriteProtectionDifferences(const std::string& folder) {
  struct Case {
    const char* what;
    mode_t mode;
    bool through_link;
  };
  // Whether an open refuses a file depends on the process's ids; only the owner's bits count for
  // the owner, so 0466 is read-only to it. 07755 adds set-user-id, set-group-id and sticky bits.
  const Case cases[] = {
      {"read-only file", 0444, false},          {"file only others may write", 0466, false},
      {"writable file", 0644, false},           {"read-only file behind a link", 0444, true},
      {"set-id and sticky bits", 07755, false},
  };
  const std::string file = folder + "/stored.bin";
  const std::string link = folder + "/link.bin";
  std::string differences;
  auto differs = [&](const Case& c, bool linked, const std::string& what) {
    differences += std::string(c.what) + (linked ? " (linked): " : " (copied): ") + what + "\n";
  };
  for (const Case& c : cases) {
    for (bool linked : {false, true}) {
      WriteFile(file, "old");
      chmod(file.c_str(), c.mode);
      // (void)! drops symlink's result without an unused-result warning; the link is removed again
      // at the end of each round.
      if (c.through_link) (void)!symlink(file.c_str(), link.c_str());
      const std::string target = c.through_link ? link : file;
      const std::string refusal = OpenForWritingRefusal(target);
      const std::string expected =
          refusal.empty() ? "(no failure)" : "Unable to create file \"" + target + "\": " + refusal;
      const std::string message = FailureMessage([&] { Store(target, linked); });
      if (message != expected) differs(c, linked, message + " instead of " + expected);
      // A refused store must leave "old" and an accepted one "new", read through the link when
      // there is one.
      if (ReadFile(target) != (refusal.empty() ? "new" : "old")) differs(c, linked, "content");
      // A refused file keeps every bit it had. A replaced one keeps only the low nine bits, so
      // 07755 becomes 0755 and the set-id and sticky bits are not carried over.
      const mode_t bits = refusal.empty() ? c.mode & 0777 : c.mode;
      // Bits are checked only on the real file, because PermissionBits reads a link's own bits.
      if (!c.through_link && PermissionBits(file) != bits) differs(c, linked, "permission bits");
      std::vector<std::string> left = {"stored.bin"};
      if (c.through_link) left.insert(left.begin(), "link.bin");
      // link.bin sorts before stored.bin, hence the insert at the front; any third name would be a
      // temporary file left over.
      if (Entries(folder) != left) differs(c, linked, "a temporary file is left");
      unlink(link.c_str());
      unlink(file.c_str());
    }
  }
  return differences;
}

TEST(ReplacementFileTest, WriteProtectionHoldsAsAnOpenForWritingSays) {
  testing::ScratchFolder folder;
  // Runs under this process's own ids; an empty result means every case matched.
  EXPECT_EQ(WriteProtectionDifferences(folder.path()), "");
}

// The same under an ordinary user's ids, which root takes in a child process:
// root may write a read-only file, an ordinary user may not.
TEST(ReplacementFileTest, WriteProtectionHoldsForAnOrdinaryUser) {
  // Only root can change to another user's ids. When the process is not root, the test before has
  // already run the same checks under an ordinary user's ids.
  if (geteuid() != 0) GTEST_SKIP() << "not root: the test before ran under an ordinary user's ids";
  constexpr uid_t kNobody = 65534;
  testing::ScratchFolder folder;
  // The folder is handed to that user so that it can create and remove files there after dropping
  // root.
  ASSERT_EQ(chown(folder.path().c_str(), kNobody, kNobody), 0);
  int report[2];
  // The child writes its differences into the write end, and the parent reads until end of file;
  // O_CLOEXEC keeps both ends out of any program executed later.
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string differences = "ids not taken";
    // Changing ids makes the process undumpable, which hides /proc/self/fd
    // from it; a server started under these ids keeps it.
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
        prctl(PR_SET_DUMPABLE, 1) == 0) {
      // A thrown failure is sent back as text, because an exception cannot cross into the parent.
      try {
        differences = WriteProtectionDifferences(folder.path());
      } catch (const std::exception& failure) {
        differences = failure.what();
      }
    }
    (void)!write(report[1], differences.data(), differences.size());
    // _exit skips the exit handlers and the destructors copied from the parent, so the child
    // neither reports test results nor removes the scratch folder.
    _exit(0);
  }
  // The parent closes its write end so that read returns end of file once the child exits.
  close(report[1]);
  std::string differences;
  char buffer[4096];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
    differences.append(buffer, static_cast<size_t>(got));
  }
  close(report[0]);
  // The child is reaped before the verdict, so none is left for later tests.
  waitpid(child, nullptr, 0);
  // The marker comes back unchanged only when the ids could not be taken, in which case the test
  // is skipped rather than failed.
  if (differences == "ids not taken")
    GTEST_SKIP() << "the ids of user " << kNobody << " cannot be taken";
  EXPECT_EQ(differences, "");
}

// A file system of 64 KiB that the test mounts; skipped where it cannot.
class FullDisk {
 public:
  // Mounting needs root. On any failure mounted_ stays false, and the test that uses it skips.
  FullDisk() {
    if (geteuid() == 0 &&
        mount("tavimo-test", folder_.path().c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    }
  }
  ~FullDisk() {
    // The destructor body runs before the folder_ member is destroyed, so the folder is unmounted
    // first and then removed from the underlying file system.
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
  // 128 KiB cannot fit in a 64 KiB file system, so each write comes up short.
  const std::string big(128 * 1024, 'x');
  // Both an existing and a new target are tried. Neither replacement is committed, and the listing
  // below shows that no temporary file outlives them.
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
  // The unnamed file takes the target's name and replaces its old content.
  ASSERT_TRUE(ReplacementFile::LinkInPlace(unnamed.get(), folder / "target.bin"));
  EXPECT_EQ(ReadFile(folder / "target.bin"), "linked");
  // Once it has a name it is no longer linked again (the caller copies).
  EXPECT_FALSE(ReplacementFile::LinkInPlace(unnamed.get(), folder / "other.bin"));
  // Only target.bin exists, so the refused second link created no other name.
  EXPECT_EQ(Entries(folder.path()), std::vector<std::string>{"target.bin"});
}

}  // namespace
}  // namespace tavimo
