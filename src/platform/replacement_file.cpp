#include "platform/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files.h"

namespace tavimo {
namespace {

// Attempts at a free temporary name before giving up.
constexpr int kNameAttempts = 16;

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string TemporaryName(const std::string& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(::random());
  }
  std::string name = folder + "/.tavimo-";
  for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

mode_t CurrentUmask() {
  // umask can only be read by setting it; the old value is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The read, write and execute bits of the regular file at `path` (not of a
// link's target), else read and write for everybody less the umask. A
// set-id or sticky bit is never carried over to new content.
mode_t ModeFor(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
  return 0666 & ~CurrentUmask();
}

// A rename needs only a writable folder, so an existing file that this
// process may not write would lose its protection: it is refused as an open
// for writing would refuse it (the effective ids decide, so root may write a
// read-only file, and a link is judged by the file it leads to). Nothing at
// the path, or a link that leads nowhere, is created anew.
void RefuseProtectedTarget(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    FailCreate(path);
  }
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    FailCreate(path);
  }
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) FailCreate(path);
}

// Gives the unnamed file `fd` a free temporary name in `folder`; false with
// errno set when it cannot be linked.
bool LinkUnderTemporaryName(int fd, const std::string& folder, std::string& name) {
  std::string source = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = TemporaryName(folder);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Renames `temporary` over `path`; on failure removes it and raises.
void RenameInPlace(const std::string& temporary, const std::string& path) {
  if (rename(temporary.c_str(), path.c_str()) == 0) return;
  int saved = errno;
  unlink(temporary.c_str());
  errno = saved;
  FailCreate(path);
}

}  // namespace

int CreateUnnamedFile(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.tavimo-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
  RefuseProtectedTarget(path_);
  std::string folder = FolderOf(path_);
  // An unnamed file gets its name through /proc, which a chroot may lack.
  if (access("/proc/self/fd", X_OK) == 0) {
    file_ = Descriptor(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file_.valid()) return;
  }
  // File systems without unnamed files: a temporary name, removed on failure.
  temporary_name_ = folder + "/.tavimo-XXXXXX";
  file_ = Descriptor(mkostemp(temporary_name_.data(), O_CLOEXEC));
  if (!file_.valid()) FailCreate(path_);
}

ReplacementFile::~ReplacementFile() {
  if (!committed_ && !temporary_name_.empty()) unlink(temporary_name_.c_str());
}

void ReplacementFile::Commit() {
  if (fchmod(fd(), ModeFor(path_)) != 0) FailWrite(path_);
  if (temporary_name_.empty() && !LinkUnderTemporaryName(fd(), FolderOf(path_), temporary_name_)) {
    temporary_name_.clear();
    FailCreate(path_);
  }
  // A late write failure is reported here; the destructor removes the name.
  if (!file_.Close()) FailWrite(path_);
  committed_ = true;
  RenameInPlace(temporary_name_, path_);
}

bool ReplacementFile::LinkInPlace(int fd, const std::string& path) {
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_nlink != 0) return false;
  RefuseProtectedTarget(path);
  std::string temporary;
  if (!LinkUnderTemporaryName(fd, FolderOf(path), temporary)) return false;
  if (fchmod(fd, ModeFor(path)) != 0) {
    int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    FailCreate(path);
  }
  RenameInPlace(temporary, path);
  return true;
}

}  // namespace tavimo
