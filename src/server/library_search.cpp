#include "server/library_search.h"

#include "platform/file_search.h"

namespace tavimo {
namespace {

constexpr const char* kCipherMask = "libsqlcipher.so.*";
constexpr const char* kPlainMask = "libsqlite3.so.*";

}  // namespace

SQLiteLibraries SearchSQLiteLibraries(const std::string& multiarch_folder,
                                      const std::string& lib_folder) {
  SQLiteLibraries found;
  found.SQLiteCipher = GetFilePath(multiarch_folder, kCipherMask, true);
  found.SQLite3 = GetFilePath(multiarch_folder, kPlainMask, true);
  if (found.SQLiteCipher.empty()) {
    found.SQLiteCipher = GetFilePath(lib_folder, kCipherMask, true);
    found.SQLite3 = GetFilePath(lib_folder, kPlainMask, true);
  }
  found.CipherMode = !found.SQLiteCipher.empty();
  if (!found.CipherMode) {
    found.SQLiteCipher = GetFilePath(multiarch_folder, kPlainMask, true);
    if (found.SQLiteCipher.empty()) found.SQLiteCipher = GetFilePath(lib_folder, kPlainMask, true);
  }
  return found;
}

}  // namespace tavimo
