/*
 * Builds the Request from a read head and body. The URL is split into path and query, the query is
 * decoded into QueryFields, and a non-empty body is decoded by its Content-Type. BodyWatchPattern
 * uses the same multipart test and the last Content-Type header, so the delimiter it yields begins
 * the searches DecodeMultipart later makes.
 */
#include "server/request_fields.h"

#include "platform/text.h"
#include "server/form_decoding.h"
#include "server/multipart_decoding.h"

namespace tavimo {
namespace {

// The type is matched anywhere and in any case, so "Multipart/Form-Data; boundary=x" counts.
bool IsMultipart(std::string_view content_type) {
  return AsciiUpper(content_type).find("MULTIPART/FORM-DATA") != std::string::npos;
}

void DecodeBody(const std::shared_ptr<const SpooledBody>& body, Request& request) {
  std::string content_type = request.Header("Content-Type");
  std::string upper = AsciiUpper(content_type);
  if (IsMultipart(content_type)) {
    DecodeMultipart(content_type, body, request.ContentFields, request.Files);
  } else if (upper.find("APPLICATION/X-WWW-FORM-URLENCODED") != std::string::npos) {
    DecodeFormFields(body->Read(0, body->Size()), request.ContentFields);
  }
}

}  // namespace

std::string BodyWatchPattern(const RequestHead& head) {
  std::string content_type;  // the last one, as Request::Header gives it
  for (const auto& [name, value] : head.Headers) {
    if (EqualsIgnoreCase(name, "Content-Type")) content_type = value;
  }
  return IsMultipart(content_type) ? PartDelimiter(content_type) : std::string();
}

Request BuildRequest(RequestHead head, std::shared_ptr<const SpooledBody> body,
                     std::string remote_address) {
  Request request;
  request.Method = std::move(head.Method);
  request.URL = std::move(head.URL);
  request.Headers = std::move(head.Headers);
  request.RemoteAddress = std::move(remote_address);
  // Split at the first '?': "/a?b=1?c" gives path "/a" and query "b=1?c"; without a '?' the path
  // is the whole URL.
  size_t question = request.URL.find('?');
  request.Path = request.URL.substr(0, question);
  if (question != std::string::npos) request.QueryText = request.URL.substr(question + 1);
  DecodeFormFields(request.QueryText, request.QueryFields);
  if (body != nullptr && body->Size() > 0) DecodeBody(body, request);
  return request;
}

}  // namespace tavimo
