// Waits while a write transaction of another process holds a business
// database; after the limit, replaces the file by a copy of itself. Reports
// nothing.
#pragma once

#include <functional>
#include <string>

namespace tavimo {

// Before each of at most 31 pauses, tests whether a write transaction is
// under way on DBname: DBname + "-journal" exists and another process holds
// a write lock among SQLite's lock bytes of DBname. Returns as soon as it is
// not, so a journal left by a crashed process costs no pause. After the 31st
// pause it renames DBname to DBname + "_bkp" (replacing such a file) and
// copies that file back to DBname with the same bytes and permission bits
// (less the umask), so whatever holds the old file open keeps its locks on
// the "_bkp" file. The journal is left where it is. When the rename fails
// nothing is copied, so an older "_bkp" never reaches the database's name;
// when the copy fails, the partial copy is removed and the "_bkp" file gets
// its old name back. Every path is used exactly as given. Never raises.
// The lock test never opens DBname, so this process's own locks on it stay.
// The copy does open and close the moved file, dropping every POSIX lock
// this process holds on it; it comes only after another process has held a
// write lock at every test before a pause, beside which this process can hold no
// more than a reader's lock (and the script runner calls DBlockCheck before
// it opens the file).
void DBlockCheck(const std::string& DBname);
// `pause` stands for the one-second pause (tests shorten it).
void DBlockCheck(const std::string& DBname, const std::function<void()>& pause);

}  // namespace tavimo
