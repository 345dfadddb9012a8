// The system log (syslog) lines of the HTTP service.
#pragma once

#include <string>

namespace tavimo {

// The identification of the server's system log lines, its application title.
inline constexpr char kSystemLogTitle[] = "TavimoWebSystem";

// Writes "[Error] <message>" under the identification `ident`, facility
// user, priority error. Never fails.
void SystemLogError(const std::string& ident, const std::string& message);

}  // namespace tavimo
