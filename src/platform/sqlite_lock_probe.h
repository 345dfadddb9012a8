// Whether another process is writing a database file. SQLite's unix file
// locking places POSIX record locks on a range of bytes far beyond any real
// data: the pending byte, the reserved byte and the shared range after them.
// A reader holds read locks in the shared range; a process with a write
// transaction open on the file holds a write lock on at least one of them.
#pragma once

#include <string>

namespace tavimo {

// True when some other process holds a write lock on any byte of SQLite's
// lock range of the file at `path` (read locks do not count); false when none does, when the
// file is missing or cannot be opened, or when the test itself fails.
// Locks of this process are never reported. The file is opened and closed
// again for the test, and closing any descriptor of a file drops every
// POSIX lock this process holds on it, SQLite's included: call it only
// while this process has no transaction open on that file.
bool SQLiteWriteLockHeld(const std::string& path);

}  // namespace tavimo
