#include "platform/sqlite_lock_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tavimo {
namespace {

// SQLite's lock bytes (its os_unix layer): the pending byte at 1 GiB, the
// reserved byte after it, then the shared range of 510 bytes.
constexpr unsigned long long kPendingByte = 0x40000000;
constexpr unsigned long long kLastLockByte = kPendingByte + 2 + 510 - 1;

// A file as the kernel's lock table names it: the device of its file system
// and its inode number.
struct FileIdentity {
  unsigned int major = 0;
  unsigned int minor = 0;
  unsigned long long inode = 0;
};

// The device that /proc/self/mountinfo gives the mount `mount_id`, which is
// the one the lock table names too; false when it is not found.
bool MountDevice(unsigned long long mount_id, FileIdentity& file) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    unsigned long long id = 0;
    unsigned int major = 0, minor = 0;
    if (std::sscanf(line.c_str(), "%llu %*u %u:%u", &id, &major, &minor) == 3 && id == mount_id) {
      file.major = major;
      file.minor = minor;
      return true;
    }
  }
  return false;
}

// The identity of the file at `path` without opening it. stat's device may
// differ from the lock table's (a btrfs subvolume reports its own), so the
// device of the file's mount is taken wherever the system tells which it is.
bool IdentityOf(const std::string& path, FileIdentity& file) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MNT_ID, &info) != 0) return false;
  file.inode = info.stx_ino;
  if ((info.stx_mask & STATX_MNT_ID) != 0 && MountDevice(info.stx_mnt_id, file)) return true;
  file.major = info.stx_dev_major;
  file.minor = info.stx_dev_minor;
  return true;
}

// This process's id as /proc names it, which is how the lock table shows
// it when /proc belongs to another pid namespace.
long OwnProcessId() {
  char link[32] = {};
  if (readlink("/proc/self", link, sizeof link - 1) > 0) return std::atol(link);
  return static_cast<long>(getpid());
}

// Whether one line of /proc/locks is a write lock that some other process
// holds on `file` over SQLite's lock bytes. A line reads
//   "<n>: POSIX  ADVISORY  WRITE <pid> <major>:<minor>:<inode> <start> <end>"
// with the major and minor in hex and "EOF" for an end at the end of the
// file; a request still waiting for its lock has "->" after the number.
// Locks of open file descriptions (OFDLCK) have no process (-1) and count
// as another's, as a test through fcntl would count them.
bool OthersWriteLock(const std::string& line, const FileIdentity& file, long own_pid) {
  std::istringstream fields(line);
  std::vector<std::string> words;
  for (std::string word; fields >> word;) {
    if (word == "->") return false;
    words.push_back(word);
  }
  if (words.size() < 8 || (words[1] != "POSIX" && words[1] != "OFDLCK") || words[3] != "WRITE") {
    return false;
  }
  FileIdentity locked;
  if (std::sscanf(words[5].c_str(), "%x:%x:%llu", &locked.major, &locked.minor, &locked.inode) !=
      3) {
    return false;
  }
  if (locked.major != file.major || locked.minor != file.minor || locked.inode != file.inode ||
      std::atol(words[4].c_str()) == own_pid) {
    return false;
  }
  const unsigned long long start = std::strtoull(words[6].c_str(), nullptr, 10);
  const unsigned long long end =
      words[7] == "EOF" ? ULLONG_MAX : std::strtoull(words[7].c_str(), nullptr, 10);
  return start <= kLastLockByte && end >= kPendingByte;
}

}  // namespace

bool SQLiteWriteLockHeld(const std::string& path) {
  FileIdentity file;
  if (!IdentityOf(path, file)) return false;
  std::ifstream locks("/proc/locks");
  const long own_pid = OwnProcessId();
  std::string line;
  while (std::getline(locks, line)) {
    if (OthersWriteLock(line, file, own_pid)) return true;
  }
  return false;
}

}  // namespace tavimo
