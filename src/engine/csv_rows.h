// Splitting one row of CSV text (a line of a "CSV列" field) into its cells.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

// The non-empty cells of `row`, in order. Cells are separated by commas; a
// cell that begins with a double quote runs to the next double quote that is
// not doubled ("" inside stands for one "), or to the end of the row when
// none closes it, and text between its closing quote and the next comma is a
// cell of its own. Nothing is trimmed. Never fails.
std::vector<std::string> SplitCsvRow(std::string_view row);

// The record key of a CSV row: every non-empty cell followed by one TAB,
// then one more TAB (a single TAB for a row without cells).
std::string CsvRowKey(std::string_view row);

}  // namespace tavimo
