// A result set as bracketed lists or as JSON objects, for the page slots.
#pragma once

#include <string>
#include <vector>

namespace tavimo {

std::string DBtoHTML(const std::vector<std::string>& NameList,
                     const std::vector<std::vector<std::string>>& DataList);
std::string DBtoJSON(const std::vector<std::string>& NameList,
                     const std::vector<std::vector<std::string>>& DataList);

}  // namespace tavimo
