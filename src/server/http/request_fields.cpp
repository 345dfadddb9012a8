/*
 * Chooses how a request body is decoded from its Content-Type, and turns a request head and body
 * into a Request. BodyReceiver makes a multipart or a URL-encoded receiver, never both, and passes
 * each Append and the final Finish to it; a body of any other type is ignored. BuildRequest splits
 * the URL into path and query, decodes the query fields, then lets the receiver add content fields
 * and files.
 */
#include "server/http/request_fields.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/text.h"

namespace tavimo {
namespace {

std::string ContentTypeOf(const RequestHead& head) {
  std::string content_type;  // the last one, as Request::Header gives it
  for (const auto& [name, value] : head.Headers) {
    if (EqualsIgnoreCase(name, "Content-Type")) content_type = value;
  }
  return content_type;
}

// One field as long as the body could not fit beside what its line costs,
// so such a body is refused before it is read rather than after.
void RefuseBodyThatCannotFit(uint64_t length, uint64_t text_limit) {
  // min keeps the subtraction from wrapping when the limit is below the per-line cost; the largest
  // allowed length is then 0, so any nonempty body is refused.
  const uint64_t largest = text_limit - std::min(text_limit, FormReceiver::kHeldBytesPerLine);
  if (length <= largest) return;
  throw Failure("Form body of " + std::to_string(length) + " bytes is larger than " +
                    std::to_string(largest) + " bytes",
                "HttpError");
}

}  // namespace

BodyReceiver::BodyReceiver(const RequestHead& head, std::string spool_folder, uint64_t text_limit) {
  std::string content_type = ContentTypeOf(head);
  std::string upper = AsciiUpper(content_type);
  // A substring test on the upper-cased value ignores letter case and parameters; multipart is
  // tested first, so a value naming both takes it.
  if (upper.find("MULTIPART/FORM-DATA") != std::string::npos) {
    // The unchanged value is passed, so the boundary keeps its letter case.
    multipart_ =
        std::make_unique<MultipartReceiver>(content_type, std::move(spool_folder), text_limit);
  } else if (upper.find("APPLICATION/X-WWW-FORM-URLENCODED") != std::string::npos) {
    // Only here is the announced length checked before reading; the multipart receiver counts
    // against the limit as parts arrive and the length is not checked up front.
    RefuseBodyThatCannotFit(head.BodyLength, text_limit);
    form_ = std::make_unique<FormReceiver>(text_limit);
  }
}

void BodyReceiver::Append(std::string_view bytes) {
  if (multipart_) multipart_->Append(bytes);
  if (form_) form_->Append(bytes);
}

void BodyReceiver::Finish(Request& request) {
  if (multipart_) multipart_->Finish(request.ContentFields, request.Files);
  if (form_) form_->Finish(request.ContentFields);
}

Request BuildRequest(RequestHead head, BodyReceiver* body, std::string remote_address) {
  Request request;
  request.Method = std::move(head.Method);
  request.URL = std::move(head.URL);
  request.Headers = std::move(head.Headers);
  request.RemoteAddress = std::move(remote_address);
  // Path is everything before the first '?'; without one, substr with npos takes the whole URL and
  // QueryText is left unset.
  size_t question = request.URL.find('?');
  request.Path = request.URL.substr(0, question);
  if (question != std::string::npos) request.QueryText = request.URL.substr(question + 1);
  DecodeFormFields(request.QueryText, request.QueryFields);
  // Without a receiver, ContentFields and Files are left untouched.
  if (body != nullptr) body->Finish(request);
  return request;
}

Request BuildRequest(RequestHead head, std::string_view body, std::string remote_address) {
  // An empty body skips the receiver, so neither the content type nor the announced length is
  // checked.
  if (body.empty()) return BuildRequest(std::move(head), nullptr, std::move(remote_address));
  // The whole body at once without a text limit, files spooled to the temporary folder; the length
  // check can still throw for lengths above UINT64_MAX minus the per-line cost.
  BodyReceiver receiver(head, TemporaryFolder(), UINT64_MAX);
  receiver.Append(body);
  return BuildRequest(std::move(head), &receiver, std::move(remote_address));
}

}  // namespace tavimo
