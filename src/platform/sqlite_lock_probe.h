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
// (/proc/locks) cannot be read. This process's own POSIX locks are never
// reported; locks of open file descriptions belong to no process and count
// as another's. The file is never opened: closing any descriptor of a file
// would drop every POSIX lock this process holds on it, SQLite's included,
// so the locks are looked up by the file's device and inode instead. Only
// locks that the lock table shows are seen: not those of other machines on
// a network file system, nor those of processes outside this /proc's
// process namespace (another container sharing the folder).
bool SQLiteWriteLockHeld(const std::string& path);

}  // namespace tavimo
