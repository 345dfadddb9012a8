#include "engine/definitions_store.h"

#include <memory>
#include <string_view>

#include "platform/failure.h"
#include "platform/text.h"
#include "server/access/user_table.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

// The query stepped onto its first row, or none when it has no row. Optional
// data: any error while the query opens (a missing table or column) counts as
// no rows.
std::unique_ptr<Statement> OpenQuery(Connection& conn, const std::string& sql,
                                     const std::string& parameter, const std::string& value) {
  try {
    std::unique_ptr<Statement> query = conn.Prepare(sql);
    query->BindText(parameter, value);
    if (query->Step()) return query;
  } catch (const Failure&) {
  }
  return nullptr;
}

// The columns of the current row, looked up by name as the definitions need.
class Row {
 public:
  explicit Row(const Statement& query) : query_(query), names_(query.ColumnNames()) {}

  // Raises "Field not found : "<name>"" when the row has no such column.
  std::string Field(std::string_view name) const {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (EqualsIgnoreCase(names_[i], name)) return query_.ColumnText(static_cast<int>(i));
    }
    throw Failure("Field not found : \"" + std::string(name) + "\"", "EDatabaseError");
  }

 private:
  const Statement& query_;
  std::vector<std::string> names_;
};

std::string ExpandFolder(std::string path) {
  if (path.starts_with("./")) path.replace(0, 2, Folder);
  return path;
}

// The columns are looked up in this order, each only when it is needed, so a
// refused group never reaches the script column.
std::vector<std::string> DefinitionLines(const Row& row, const std::string& Kubun,
                                         const std::string& org) {
  const std::string rights = row.Field("実行権限");
  if (!rights.empty() && (org.empty() || rights.find(org) == std::string::npos)) return {};
  std::string script = row.Field(Kubun);
  if (Trim(script).empty()) return {};
  std::string path = ExpandFolder(row.Field("データベース"));
  std::string flag = row.Field("暗号化");
  return {std::move(path), std::move(flag), std::move(script)};
}

std::vector<std::string> ReadNamed(CGIContext& ctx, const std::string& kind,
                                   const std::string& Namae, const std::string& Kubun,
                                   const std::string& org) {
  std::unique_ptr<Statement> query =
      OpenQuery(DefinitionsConnection(ctx.Definitions),
                "SELECT * FROM " + kind + " WHERE 名称 = :name", ":name", Namae);
  if (!query) return {};
  const Row row(*query);
  if (kind == "HTML") return {row.Field("内容")};
  return DefinitionLines(row, Kubun, org);
}

void ReadMenu(CGIContext& ctx, const std::string& org) {
  std::unique_ptr<Statement> query =
      OpenQuery(DefinitionsConnection(ctx.Definitions),
                "SELECT * FROM メニュー WHERE 所属 = :org ORDER BY 親, 子, 孫", ":org", org);
  if (!query) return;
  ctx.Menu.Names = query->ColumnNames();
  const size_t columns = ctx.Menu.Names.size();
  do {
    std::vector<std::string> row;
    row.reserve(columns);
    for (size_t i = 0; i < columns; ++i) row.push_back(query->ColumnText(static_cast<int>(i)));
    ctx.Menu.Rows.push_back(std::move(row));
  } while (query->Step());
}

}  // namespace

std::vector<std::string> GetVADoda(CGIContext& ctx, const std::string& SQLorHTMLorMENU,
                                   const std::string& Namae, const std::string& Kubun,
                                   const std::string& org) {
  if (SQLorHTMLorMENU == "SQL" || SQLorHTMLorMENU == "HTML") {
    return ReadNamed(ctx, SQLorHTMLorMENU, Namae, Kubun, org);
  }
  if (SQLorHTMLorMENU == "MENU") ReadMenu(ctx, org);
  return {};
}

}  // namespace tavimo
