// Finds the SQLite libraries at start: an SQLCipher library when one is
// installed, and the plain SQLite library.
#pragma once

#include <string>

namespace tavimo {

struct SQLiteLibraries {
  std::string SQLiteCipher;  // the library database accesses load by default
  std::string SQLite3;       // the plain SQLite library, may be empty
  bool CipherMode = false;   // an SQLCipher library was found
};

// Searches the tree of `multiarch_folder` first, then, when it holds no
// SQLCipher library, the tree of `lib_folder`; each tree is read once. The
// folders are parameters for tests; the program uses the
// defaults.
SQLiteLibraries SearchSQLiteLibraries(
    const std::string& multiarch_folder = "/usr/lib/i386-linux-gnu",
    const std::string& lib_folder = "/usr/lib");

}  // namespace tavimo
