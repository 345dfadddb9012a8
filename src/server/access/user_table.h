// The user table "利用者情報" of the definitions database "VADoda.db": one
// row per user, the password kept as an enciphered value.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/sqlite_connection.h"

namespace tavimo {

// The group ("所属") that marks an administrator.
inline constexpr const char* kAdministratorGroup = "Web管理者";

inline constexpr const char* kCreateUserTable =
    "CREATE TABLE IF NOT EXISTS 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)";

// Opens Folder + "VADoda.db" without a key through the library SQLiteCipher
// (set as SQLiteDefaultLibrary first, and left so). A missing file is
// created empty. Raises the database layer's failures.
std::unique_ptr<Connection> OpenDefinitionsDatabase();

// The same database through a request's reusable connection (opened on first
// use, again when the file was replaced), SQLiteDefaultLibrary set to
// SQLiteCipher first as for every open. Raises as OpenDefinitionsDatabase.
Connection& DefinitionsConnection(ReusableConnection& definitions);

struct UserRow {
  std::string enciphered_password;  // "暗号化パスワード" as text
  std::string group;                // "所属" as text; NULL reads as empty
};

// The row whose "名前" is exactly `name`, if any. Raises the database
// layer's failures (no table ...) and "Field not found : ..." for a row
// without one of the two columns.
std::optional<UserRow> ReadUser(Connection& connection, const std::string& name);

// "暗号化パスワード" of the administrator row with the lowest row id, if any.
// Raises as ReadUser.
std::optional<std::string> ReadAdministratorPassword(Connection& connection);

}  // namespace tavimo
