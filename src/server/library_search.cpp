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

// Each tree is walked once for both masks, and the walk of the larger tree
// takes over the files of the smaller one inside it, so no folder is read
// twice. The larger tree is walked only when the smaller one holds no
// SQLCipher library; the results are those of a separate search per mask
// and tree.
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
  const FileMatches lib = FindFiles(lib_folder, masks, &multiarch);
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
