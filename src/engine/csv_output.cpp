#include "engine/csv_output.h"

#include <vector>

namespace tavimo {
namespace {

void AppendQuoted(std::string& out, const std::string& field) {
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendLine(std::string& out, const std::vector<std::string>& fields) {
  if (fields.empty()) {
    out.append("\"\"");
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendQuoted(out, fields[i]);
  }
}

}  // namespace

std::string CsvText(const ResultSet& set) {
  std::string out;
  AppendLine(out, set.Names);
  for (const std::vector<std::string>& row : set.Rows) {
    out.push_back('\n');
    AppendLine(out, row);
  }
  return out;
}

}  // namespace tavimo
