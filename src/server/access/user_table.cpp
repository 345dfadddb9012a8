/*
 * Opens the definitions database and reads user rows from its user table. Both open paths set
 * SQLiteCipher as the process-wide default library first. ReadUser fetches one user by exact name
 * and picks its columns by name. ReadAdministratorPassword takes the stored password of the first
 * administrator row.
 */
#include "server/access/user_table.h"

#include <vector>

#include "platform/failure.h"
#include "platform/text.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// The value of the named column in the current row.
std::string ColumnByName(const Statement& statement, const std::string& name) {
  // Columns are matched by name, ignoring case, because ReadUser selects "*"; the first match
  // wins.
  std::vector<std::string> names = statement.ColumnNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoreCase(names[i], name)) return statement.ColumnText(static_cast<int>(i));
  }
  throw Failure("Field not found : \"" + name + "\"");
}

}  // namespace

std::unique_ptr<Connection> OpenDefinitionsDatabase() {
  // The default library is global and is set again before every open, not only once.
  SQLiteDefaultLibrary() = SQLiteCipher;
  return Connection::Open(Folder + "VADoda.db");
}

Connection& DefinitionsConnection(ReusableConnection& definitions) {
  SQLiteDefaultLibrary() = SQLiteCipher;
  return definitions.Get(Folder + "VADoda.db");
}

std::optional<UserRow> ReadUser(Connection& connection, const std::string& name) {
  std::unique_ptr<Statement> query =
      connection.Prepare("SELECT * FROM 利用者情報 WHERE 名前 == :name");
  query->BindText(":name", name);
  if (!query->Step()) return std::nullopt;
  // A second matching row, if any, is not read; only the first step's row is used.
  return UserRow{ColumnByName(*query, "暗号化パスワード"), ColumnByName(*query, "所属")};
}

std::optional<std::string> ReadAdministratorPassword(Connection& connection) {
  std::unique_ptr<Statement> query = connection.Prepare(
      "SELECT 暗号化パスワード FROM 利用者情報 WHERE 所属 = :group ORDER BY rowid LIMIT 1");
  query->BindText(":group", kAdministratorGroup);
  if (!query->Step()) return std::nullopt;
  // Index 0 is the single selected column.
  return query->ColumnText(0);
}

}  // namespace tavimo
