/*
 * Tests RunProgram and StartProgram, which run a program directly with an argument list, return
 * its standard output and drop its standard error. The tests check that arguments arrive untouched
 * and that heavy output on both streams does not stall the child. They also check that a started
 * program can be finished later or simply left, and that children are reaped with no descriptor
 * leaked or inherited. OpenDescriptors and NoChildLeft give the before-and-after state that the
 * leak checks compare.
 */
#include "platform/process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using testing::FailureMessage;

// The descriptors open in this process, but the one that lists them.
std::set<int> OpenDescriptors() {
  std::set<int> fds;
  // Each entry of /proc/self/fd names one open descriptor. The "." entries are skipped, and the
  // directory stream's own descriptor is removed through dirfd so that the set is the same
  // whenever it is taken.
  DIR* dir = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
  }
  fds.erase(dirfd(dir));
  closedir(dir);
  return fds;
}

// waitpid on -1 fails with ECHILD only when this process has no child at all, whether running or
// unreaped; WNOHANG keeps it from waiting on a running one.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(RunProgramTest, ArgumentsGoOverUnchangedWithoutAShell) {
  // The arguments hold double spaces, a variable, a separator, a glob and quotes. echo prints them
  // as given, which shows that no shell expanded them.
  EXPECT_EQ(RunProgram("/bin/echo", {"a  b", "$HOME", ";", "*", "'q'"}), "a  b $HOME ; * 'q'\n");
  EXPECT_EQ(RunProgram("/bin/true", {}), "");
}

TEST(RunProgramTest, StandardErrorIsDroppedAndTheExitStatusIgnored) {
  // The shell writes to both streams and exits with 3. Only standard output comes back, and no
  // failure is raised for the status.
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}), "out\n");
}

TEST(RunProgramTest, LargeOutputOnBothStreamsDoesNotStall) {
  // Far more than a pipe holds on either stream, written in turns.
  std::string script =
      "i=0; while [ $i -lt 40 ]; do head -c 100000 /dev/zero >&2; head -c 10000 /dev/zero; "
      "i=$((i+1)); done; echo end";
  std::string output = RunProgram("/bin/sh", {"-c", script});
  // 40 rounds of 10000 bytes plus "end\n" give 400004 bytes, while the child also writes 100000
  // bytes to standard error in each round.
  EXPECT_EQ(output.size(), 400004u);
  EXPECT_TRUE(output.ends_with("end\n"));
}

TEST(RunProgramTest, StartedProgramRunsWhileTheCallerWorks) {
  RunningProgram echo = StartProgram("/bin/echo", {"meanwhile"});
  RunningProgram cat = StartProgram("/bin/sh", {"-c", "echo second; echo err >&2"});
  // The two programs are finished in the reverse of their start order, so neither depends on being
  // read first.
  EXPECT_EQ(cat.Finish(), "second\n");
  EXPECT_EQ(echo.Finish(), "meanwhile\n");
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProgramTest, StartedProgramLeftUnfinishedIsStillReaped) {
  std::set<int> before = OpenDescriptors();
  {
    // Far more than a pipe holds: the child must not stay blocked on it.
    RunningProgram writer = StartProgram("/bin/sh", {"-c", "head -c 1000000 /dev/zero"});
  }
  // The RunningProgram was destroyed without Finish. The unchanged descriptor set and the absence
  // of any child show that its pipes were closed and the writer was reaped.
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProgramTest, ChildIsReapedAndNoDescriptorStaysOpen) {
  std::set<int> before = OpenDescriptors();
  RunProgram("/bin/sh", {"-c", "echo x; echo y >&2"});
  // A program that cannot be run raises Failure, and like the successful run before it, it must
  // leave no descriptor or child behind.
  EXPECT_THROW(RunProgram("/nonexistent/program", {}), Failure);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(NoChildLeft());
}

TEST(RunProgramTest, ChildInheritsNoPipeOfTheParent) {
  // Descriptors the test runner itself leaves inheritable are not ours.
  std::set<int> foreign;
  for (int fd : OpenDescriptors()) {
    // A descriptor above the standard three without FD_CLOEXEC passes into any child, so these are
    // set aside before counting what the child sees.
    if (fd > 2 && (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) foreign.insert(fd);
  }
  std::set<int> in_child;
  // ls lists its own /proc/self/fd, so the listing shows the descriptors the child holds.
  std::istringstream listing(RunProgram("/bin/ls", {"/proc/self/fd"}));
  for (int fd; listing >> fd;) {
    if (foreign.count(fd) == 0) in_child.insert(fd);
  }
  // The three standard streams and the one descriptor ls opens to read the folder.
  EXPECT_EQ(in_child.size(), 4u);
  EXPECT_TRUE(in_child.count(0) && in_child.count(1) && in_child.count(2));
}

TEST(RunProgramTest, ProgramThatCannotRunIsReported) {
  EXPECT_EQ(FailureMessage([] { RunProgram("/nonexistent/ip", {"address"}); }),
            "Executable not found: \"/nonexistent/ip\"");
  testing::ScratchFolder folder;
  EXPECT_EQ(FailureMessage([&] { RunProgram(folder.path(), {}); }),
            "Executable not found: \"" + folder.path() + "\"");
  std::string not_executable = folder / "plain.txt";
  WriteFile(not_executable, "echo hi\n");
  chmod(not_executable.c_str(), 0644);
  // A folder counts as not found, but a plain file without execute bits is reported as a failure
  // to start the process.
  EXPECT_EQ(FailureMessage([&] { RunProgram(not_executable, {}); }), "Failed to Fork process");
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace tavimo
