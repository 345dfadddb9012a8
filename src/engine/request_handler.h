// The handler of the default route: the menu page and the definitions.
#pragma once

#include "server/http_request.h"
#include "server/http_response.h"

namespace tavimo {

void CGI(Request& ARequest, Response& AResponse);

}  // namespace tavimo
