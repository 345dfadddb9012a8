// The CSV text of a result set, for the "QX7" output mode.
#pragma once

#include <string>

#include "engine/cgi_context.h"

namespace tavimo {

// RFC 4180 text: a line of the column names, then one line per row; every
// name and value between double quotes with a double quote inside doubled,
// so a comma, TAB or line break inside a value stays inside its field;
// fields joined by ",", lines joined by LF, no LF after the last line. A
// line without fields (no column names) is written as "" (two double
// quotes). Never fails.
std::string CsvText(const ResultSet& set);

}  // namespace tavimo
