// Waits while a business database has a rollback journal; after the limit,
// replaces the file by a copy of itself. Reports nothing.
#pragma once

#include <functional>
#include <string>

namespace tavimo {

// Tests for DBname + "-journal" before each of at most 31 pauses and returns
// as soon as it is missing. After the 31st pause it renames DBname to
// DBname + "_bkp" (replacing such a file) and copies that file back to
// DBname with the same bytes and permission bits (less the umask), so
// whatever holds the old file open keeps its locks on the "_bkp" file. The
// journal is left where it is. When the rename fails nothing is copied, so an
// older "_bkp" never reaches the database's name; when the copy fails, the
// partial copy is removed and the "_bkp" file gets its old name back. Every
// path is used exactly as given. Never raises.
void DBlockCheck(const std::string& DBname);
// `pause` stands for the one-second pause (tests shorten it).
void DBlockCheck(const std::string& DBname, const std::function<void()>& pause);

}  // namespace tavimo
