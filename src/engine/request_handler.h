// The handler of the default route: the menu page and the definitions.
#pragma once

#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

// A submission (IsSubmission: form fields, a GET that the "QX7" rule makes
// one, a TABSET GET) from a page of another origin is refused before
// anything else (RefuseCrossOrigin).
void CGI(Request& ARequest, Response& AResponse);

}  // namespace tavimo
