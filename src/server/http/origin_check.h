// Requests that a page of another site makes a browser send. Browsers attach
// the cached Basic credentials to them, so a form that such a page submits,
// or a link or image that runs input scripts, would act for the signed-in
// user; the handlers refuse such submissions instead.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

// The request headers the decision reads; nullopt when absent.
struct OriginHeaders {
  std::optional<std::string> sec_fetch_site;  // "Sec-Fetch-Site"
  std::optional<std::string> origin;          // "Origin"
  std::optional<std::string> host;            // "Host"
};

OriginHeaders OriginHeadersOf(const Request& request);

// True when the browser tells that a page of another origin made the
// request: "Sec-Fetch-Site" is present and neither "same-origin" nor "none";
// or, without it, "Origin" is present and its host or port differs from the
// "Host" header's. Host names compare without letter case; an Origin without
// a port has its scheme's default (80 for "http", 443 for "https"), a Host
// without one 80, as this service speaks plain HTTP. An Origin that cannot be
// read ("null" included) and a missing Host count as another origin. A
// request with neither header (a script, a command-line client) is not one.
bool IsCrossOrigin(const OriginHeaders& headers);

// The request announces a body: a "Content-Length" that holds a digit other
// than 0, or any "Transfer-Encoding". Read from the headers, so that it holds
// however the body itself is taken.
bool AnnouncesBody(const Request& request);

// Receives the line that a refusal writes; the system log by default.
using RefusalLog = std::function<void(const std::string& line)>;

// When `request` comes from another origin (IsCrossOrigin): makes the
// response the refusal, status 403 "Forbidden" with a short page, writes one
// line naming the client, the request and the headers (control characters
// escaped) to `log`, and answers true; the handler then does nothing more.
// Otherwise answers false and leaves the response alone.
bool RefuseCrossOrigin(const Request& request, Response& response);
bool RefuseCrossOrigin(const Request& request, Response& response, const RefusalLog& log);

}  // namespace tavimo
