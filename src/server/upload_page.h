// "/upload": stores one uploaded file under "images" and sends it back.
#pragma once

#include "server/http_request.h"
#include "server/http_response.h"

namespace tavimo {

void Upload(Request& ARequest, Response& AResponse);

}  // namespace tavimo
