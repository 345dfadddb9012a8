// Turns a request's head and body into the request that handlers see: path,
// query text, query fields, form fields and uploaded files.
#pragma once

#include <memory>
#include <string>

#include "server/http_reader.h"
#include "server/http_request.h"
#include "server/spooled_body.h"

namespace tavimo {

// `body` may be null for a request without a body. The Content-Type header,
// upper-cased, decides how a body is decoded: "MULTIPART/FORM-DATA" inside
// it, as multipart; else "APPLICATION/X-WWW-FORM-URLENCODED", as form
// fields; else the body is ignored. Raises Failure only when a spooled body
// cannot be read.
Request BuildRequest(RequestHead head, std::shared_ptr<const SpooledBody> body,
                     std::string remote_address);

// What the body of a request with this head is searched for when it is
// decoded: the part delimiter of a multipart body, else empty. Watching for
// it while the body arrives spares reading a spooled body again.
std::string BodyWatchPattern(const RequestHead& head);

}  // namespace tavimo
