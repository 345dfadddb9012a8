/*
 * Turns a result set into CSV text: CsvText writes the name line and then each row through
 * AppendLine, which quotes every field with AppendQuoted.
 */
#include "engine/csv_output.h"

#include <string_view>

namespace tavimo {
namespace {

void AppendQuoted(std::string& out, std::string_view field) {
  out.push_back('"');
  for (char c : field) {
    // A double quote inside the field is written twice, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// A column name list or a row.
template <typename Fields>
void AppendLine(std::string& out, const Fields& fields) {
  if (fields.empty()) {
    out.append("\"\"");
    return;
  }
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out.push_back(',');
    first = false;
    AppendQuoted(out, field);
  }
}

}  // namespace

std::string CsvText(const ResultSet& set) {
  std::string out;
  AppendLine(out, set.Names);
  for (RowList::Row row : set.Rows) {
    // The LF goes before each row, so the text never ends with one.
    out.push_back('\n');
    AppendLine(out, row);
  }
  return out;
}

}  // namespace tavimo
