// The listening port written into the executable's own path.
#pragma once

#include <string_view>

namespace tavimo {

// The whole number after the first ":" of the path, else 80. Values outside
// 1..65535 keep their low 16 bits (0 lets the system choose a free port).
int PortFromExecutablePath(std::string_view path);

}  // namespace tavimo
