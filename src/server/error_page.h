// The error page that ends a request whose handler failed.
#pragma once

#include <exception>

#include "server/http_response.h"

namespace tavimo {

// The HTTP service's exception hook: appends the error page to the response,
// sets 200 and sends it. Leaves `Flag` (the "handled" flag) false.
void MyShowRequestException(Response& AResponse, const std::exception& E, bool& Flag);

}  // namespace tavimo
