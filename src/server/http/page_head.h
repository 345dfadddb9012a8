// The opening lines that the server's own pages (registration, upload, error
// page) share, up to and including the body's start tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavimo {

std::vector<std::string> PageHead(std::string_view title);

}  // namespace tavimo
