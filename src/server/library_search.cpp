#include "server/library_search.h"

#include "platform/file_search.h"

namespace tavimo {
namespace {

constexpr const char* kCipherMask = "libsqlcipher.so.*";
constexpr const char* kPlainMask = "libsqlite3.so.*";
// Indices of the masks in a walk for both.
constexpr size_t kCipher = 0;
constexpr size_t kPlain = 1;

}  // namespace

// Each tree is walked once for both masks; the larger tree only when the
// smaller one holds no SQLCipher library. The results are those of a separate
// search per mask and tree.
SQLiteLibraries SearchSQLiteLibraries(const std::string& multiarch_folder,
                                      const std::string& lib_folder) {
  const std::vector<std::string> masks = {kCipherMask, kPlainMask};
  const FileMatches multiarch = FindFiles(multiarch_folder, masks);
  SQLiteLibraries found;
  found.SQLiteCipher = multiarch.Pick(kCipher, true);
  found.SQLite3 = multiarch.Pick(kPlain, true);
  if (!found.SQLiteCipher.empty()) {
    found.CipherMode = true;
    return found;
  }
  const FileMatches lib = FindFiles(lib_folder, masks);
  found.SQLiteCipher = lib.Pick(kCipher, true);
  found.SQLite3 = lib.Pick(kPlain, true);
  found.CipherMode = !found.SQLiteCipher.empty();
  if (!found.CipherMode) {
    found.SQLiteCipher = multiarch.Pick(kPlain, true);
    if (found.SQLiteCipher.empty()) found.SQLiteCipher = found.SQLite3;
  }
  return found;
}

}  // namespace tavimo
