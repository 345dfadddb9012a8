// The first-run registration page, the only route before "VADoda.db" exists.
#pragma once

#include "server/http_request.h"
#include "server/http_response.h"

namespace tavimo {

void Init(Request& ARequest, Response& AResponse);

}  // namespace tavimo
