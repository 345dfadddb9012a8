#include "engine/csv_rows.h"

namespace tavimo {
namespace {

// Reads the quoted cell that starts at `pos` (on its opening quote); leaves
// `pos` just after the closing quote, or at the end of the row.
std::string QuotedCell(std::string_view row, size_t& pos) {
  std::string cell;
  ++pos;
  while (pos < row.size()) {
    size_t quote = row.find('"', pos);
    if (quote == std::string_view::npos) {
      cell.append(row.substr(pos));
      pos = row.size();
      break;
    }
    cell.append(row.substr(pos, quote - pos));
    pos = quote + 1;
    if (pos < row.size() && row[pos] == '"') {
      cell.push_back('"');
      ++pos;
    } else {
      break;
    }
  }
  return cell;
}

std::string PlainCell(std::string_view row, size_t& pos) {
  size_t comma = row.find(',', pos);
  if (comma == std::string_view::npos) comma = row.size();
  std::string cell(row.substr(pos, comma - pos));
  pos = comma;
  return cell;
}

}  // namespace

std::vector<std::string> SplitCsvRow(std::string_view row) {
  std::vector<std::string> cells;
  size_t pos = 0;
  for (bool at_start = true; pos < row.size(); at_start = false) {
    // The comma that ended the cell before; at the very start a comma
    // ends an empty first cell instead.
    if (!at_start && row[pos] == ',') ++pos;
    std::string cell =
        (pos < row.size() && row[pos] == '"') ? QuotedCell(row, pos) : PlainCell(row, pos);
    if (!cell.empty()) cells.push_back(std::move(cell));
  }
  return cells;
}

std::string CsvRowKey(std::string_view row) {
  std::string key;
  for (const std::string& cell : SplitCsvRow(row)) {
    key.append(cell);
    key.push_back('\t');
  }
  key.push_back('\t');
  return key;
}

}  // namespace tavimo
