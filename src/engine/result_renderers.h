// A result set as bracketed lists or as JSON objects, for the page slots.
// Names and values are written as the contents of JSON strings: '"', '\' and
// control characters escaped (\", \\, \n, \r, \t, \u00XX), "<", ">" and "&"
// written as \u003c, \u003e and \u0026, and U+2028 and U+2029 as \u2028 and
// \u2029, so no stored value can break the page's markup or script and the
// text stays JSON of the same data; other text comes out byte for byte.
// A blank name (nothing left once the characters up to U+0020 are trimmed at
// both ends) is not written and takes no value: the n-th name that is not
// blank takes the row's n-th value, or "" when the row has fewer. A ","
// follows every name position but the last of NameList (blank or not) and
// every row position but the last of DataList (taking part or not). A row
// with no values does not take part.
#pragma once

#include <string>
#include <vector>

#include "engine/row_list.h"

namespace tavimo {

// "[" names "],", then "[" values "]" per row taking part; empty when either
// list has no items.
std::string DBtoHTML(const std::vector<std::string>& NameList, const RowList& DataList);
// "{" "name":"value" ... "}" per row taking part; empty when either list has
// no items or no row takes part.
std::string DBtoJSON(const std::vector<std::string>& NameList, const RowList& DataList);

}  // namespace tavimo
