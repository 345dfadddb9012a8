// The error page that ends a request whose handler failed.
#pragma once

#include <exception>
#include <string>

#include "server/http/http_response.h"

namespace tavimo {

// The HTTP service's exception hook: appends the thirteen lines of the error
// page (the latest definition name SQLname, the script text SQLbun one
// statement per line, and the failure's message) after any lines the handler
// had added, sets 200 and sends the response. Leaves `Flag` (the "handled"
// flag) false. Raises the failure of the send when the client has gone.
void MyShowRequestException(Response& AResponse, const std::exception& E, bool& Flag);

}  // namespace tavimo
