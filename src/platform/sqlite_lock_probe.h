// Whether another process is writing a database file. SQLite's unix file
// locking places POSIX record locks on a range of bytes far beyond any real
// data: the pending byte, the reserved byte and the shared range after them.
// A reader holds read locks in the shared range; a process with a write
// transaction open on the file holds a write lock on at least one of them.
#pragma once

#include <string>

namespace tavimo {

// True when some other process holds a write lock on any byte of SQLite's
// lock range of the file at `path` (read locks do not count); false when
// none does, when the file is missing, or when the system's table of locks
// (/proc/locks) cannot be read. Locks of this process are never reported.
// The file is never opened: closing any descriptor of a file would drop
// every POSIX lock this process holds on it, SQLite's included, so the
// locks are looked up by the file's device and inode instead. Only locks
// that this machine's kernel knows of are seen (on a network file system,
// not those of other machines).
bool SQLiteWriteLockHeld(const std::string& path);

}  // namespace tavimo
