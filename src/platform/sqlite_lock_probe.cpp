#include "platform/sqlite_lock_probe.h"

#include <fcntl.h>

#include "platform/descriptor.h"

namespace tavimo {
namespace {

// SQLite's lock bytes (its os_unix layer): the pending byte at 1 GiB, the
// reserved byte after it, then the shared range of 510 bytes.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kLockRangeLength = 2 + 510;

}  // namespace

bool SQLiteWriteLockHeld(const std::string& path) {
  // Read access is enough to ask; the descriptor never takes a lock itself.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return false;
  // Asking whether a read lock could be placed reports only write locks of
  // other processes: a writer always holds one (the reserved or pending
  // byte, or the whole shared range), a reader never does.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kPendingByte;
  probe.l_len = kLockRangeLength;
  if (fcntl(file.get(), F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

}  // namespace tavimo
