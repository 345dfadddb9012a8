// Untrusted bytes through everything a request meets before its handler:
// head reading, query, form and multipart decoding, routing and the static
// location's name resolution.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/http/http_reader.h"
#include "server/http/request_fields.h"
#include "server/http/router.h"
#include "server/http/static_location.h"

namespace {

// Built once per process and kept for its life; the handlers do nothing, so only the choice of
// route is exercised.
const tavimo::Router& ServerRoutes() {
  static const tavimo::Router* routes = [] {
    auto* router = new tavimo::Router;
    router->Add(
        "/images/*", [](tavimo::Request&, tavimo::Response&) {}, false);
    router->Add(
        "/", [](tavimo::Request&, tavimo::Response&) {}, true);
    router->Add(
        "/upload", [](tavimo::Request&, tavimo::Response&) {}, false);
    return router;
  }();
  return *routes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavimo;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadRequestHead(bytes, false);
  // Both settings of the flag are read, and only this second reading is carried on.
  HeadReading reading = ReadRequestHead(bytes, true);
  // Incomplete or refused heads end the run here.
  if (reading.outcome != HeadReading::Outcome::kComplete) return 0;
  std::string_view rest = bytes.substr(reading.head_size);
  std::string_view body = rest.substr(0, reading.head.BodyLength);
  // substr stops at the input's end, so a declared body length of 100 with 10 bytes left becomes
  // 10. The request is then built from the bytes that are actually there.
  reading.head.BodyLength = body.size();
  Request request = BuildRequest(std::move(reading.head), body, "127.0.0.1");
  // Reading each uploaded file runs the multipart decoding through every part.
  for (const UploadedFile& file : request.Files) file.ReadAll();
  ServerRoutes().Choose(request.Path);
  // Resolves the request path under a fixed folder that is never opened.
  ResolveInsideFolder("/srv/app/images/", StaticFileName(request.Path));
  return 0;
}
