// Turns a request's head and body into the request that handlers see: path,
// query text, query fields, form fields and uploaded files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/http/form_decoding.h"
#include "server/http/http_reader.h"
#include "server/http/http_request.h"
#include "server/http/multipart_decoding.h"

namespace tavimo {

// Decodes a body while it arrives. The Content-Type header, upper-cased,
// decides how: "MULTIPART/FORM-DATA" inside it, as multipart (files received
// in `spool_folder`); else "APPLICATION/X-WWW-FORM-URLENCODED", as form
// fields; else the body is ignored.
class BodyReceiver {
 public:
  // Raises Failure (kind "HttpError") at once, before any of it is read, for
  // a URL-encoded body whose length and the cost of one line besides its
  // text (FormReceiver::kHeldBytesPerLine) are together over `text_limit`.
  BodyReceiver(const RequestHead& head, std::string spool_folder,
               uint64_t text_limit = kMaxFormTextBytes);
  // Takes the next bytes. Raises Failure (kind "HttpError") as soon as the
  // body holds more form text than the limit (see FormReceiver and
  // MultipartReceiver for what counts).
  void Append(std::string_view bytes);
  // Adds the body's form fields and uploaded files to `request`.
  void Finish(Request& request);

 private:
  // At most one of the two; neither for an ignored body.
  std::unique_ptr<FormReceiver> form_;
  std::unique_ptr<MultipartReceiver> multipart_;
};

// `body` may be null for a request without a body. Raises Failure only when
// the content of an uploaded file cannot be read.
Request BuildRequest(RequestHead head, BodyReceiver* body, std::string remote_address);

// BuildRequest with the whole body at once (empty: no body), files received
// in the temporary folder, no text limit (tests, fuzzing).
Request BuildRequest(RequestHead head, std::string_view body, std::string remote_address);

}  // namespace tavimo
