// The origin headers are written by whoever sends the request: whatever they
// hold, the decision follows its rules, a request without them is never
// refused, and the refusal's log line holds no control character.
#include <optional>

#include "fuzz/fuzz_input.h"
#include "platform/text.h"
#include "server/http/origin_check.h"

using tavimo::fuzzing::Pieces;
using tavimo::fuzzing::Require;

namespace {

// A header of the request when `present`.
void MaybeAdd(tavimo::Request& request, bool present, const char* name, const std::string& value) {
  if (present) request.Headers.emplace_back(name, value);
}

bool HasControl(const std::string& line) {
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

// Pieces: presence flags (the first byte's low three bits), Sec-Fetch-Site,
// Origin, Host, request target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = Pieces(data, size, 5);
  unsigned flags = pieces[0].empty() ? 0 : static_cast<unsigned char>(pieces[0][0]);
  tavimo::Request request;
  request.Method = "POST";
  request.URL = pieces[4];
  MaybeAdd(request, flags & 1, "Sec-Fetch-Site", pieces[1]);
  MaybeAdd(request, flags & 2, "Origin", pieces[2]);
  MaybeAdd(request, flags & 4, "Host", pieces[3]);

  tavimo::OriginHeaders headers = tavimo::OriginHeadersOf(request);
  bool cross = tavimo::IsCrossOrigin(headers);
  if (headers.sec_fetch_site) {
    Require(
        cross == (*headers.sec_fetch_site != "same-origin" && *headers.sec_fetch_site != "none"),
        "Sec-Fetch-Site alone decides when present");
  } else if (!headers.origin) {
    Require(!cross, "a request without origin headers is never refused");
  } else if (headers.host && *headers.origin == "http://" + *headers.host && !cross) {
    Require(!tavimo::IsCrossOrigin({std::nullopt, tavimo::AsciiUpper(*headers.origin),
                                    tavimo::AsciiLower(*headers.host)}),
            "letter case of scheme and host does not matter");
  }

  tavimo::Response response([](std::string_view) {});
  std::optional<std::string> logged;
  bool refused = tavimo::RefuseCrossOrigin(request, response,
                                           [&logged](const std::string& line) { logged = line; });
  Require(refused == cross, "refused exactly when the request is cross-origin");
  Require(refused == logged.has_value(), "one log line for each refusal");
  Require(!logged || !HasControl(*logged), "no control character in the log line");
  return 0;
}
