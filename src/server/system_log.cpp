#include "server/system_log.h"

#include <syslog.h>

namespace tavimo {

void SystemLogError(const std::string& ident, const std::string& message) {
  // openlog keeps the pointer it is given, so the log is closed again before
  // `ident` can go away.
  openlog(ident.c_str(), 0, LOG_USER);
  syslog(LOG_ERR, "[Error] %s", message.c_str());
  closelog();
}

}  // namespace tavimo
