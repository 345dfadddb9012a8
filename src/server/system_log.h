// The system log (syslog) lines of the HTTP service.
#pragma once

#include <string>

namespace tavimo {

// Writes "[Error] <message>" under the identification `ident`, facility
// user, priority error. Never fails.
void SystemLogError(const std::string& ident, const std::string& message);

}  // namespace tavimo
