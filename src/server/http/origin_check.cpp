/*
 * Decides whether a request was sent by a page of another origin and, if it was, turns the
 * response into a refusal and logs it. IsCrossOrigin lets Sec-Fetch-Site decide alone; only
 * without it is Origin parsed through ReadOrigin, ReadAuthority and ReadPort and compared with the
 * Host header in SameEndpoint. RefuseCrossOrigin reads the three headers once, then builds the
 * page and the log line only after a cross-origin verdict.
 */
#include "server/http/origin_check.h"

#include <algorithm>
#include <vector>

#include "platform/control_escape.h"
#include "platform/text.h"
#include "server/http/page_head.h"
#include "server/system_log.h"

namespace tavimo {
namespace {

constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;
// Five digits pass the length test in ReadPort, so this bound is what turns away a value like
// 70000.
constexpr int kMaxPort = 65535;

// The host is a view into the text it was read from and is valid only while that text lives; port
// 0 marks no usable port.
struct Endpoint {
  std::string_view host;
  int port = 0;
};

// Decimal digits up to kMaxPort; nullopt for anything else.
std::optional<int> ReadPort(std::string_view text) {
  // More than five characters can never be a port, and the limit also keeps the sum below far from
  // int overflow.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > kMaxPort) return std::nullopt;
  return port;
}

// "host", "host:port" or "[v6 address]:port"; an empty port is the default.
std::optional<Endpoint> ReadAuthority(std::string_view text, int default_port) {
  size_t host_end = 0;
  // A bracketed IPv6 host runs to the first ']' and keeps its brackets, so its own colons are not
  // taken as the port separator; "[::1]:8080" gives host "[::1]" and port 8080.
  if (text.starts_with('[')) {
    host_end = text.find(']');
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
  } else {
    // Without a colon find gives npos, which min turns into the whole text.
    host_end = std::min(text.find(':'), text.size());
  }
  std::string_view host = text.substr(0, host_end);
  std::string_view rest = text.substr(host_end);
  if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return std::nullopt;
  if (rest.empty()) return Endpoint{host, default_port};
  if (!rest.starts_with(':')) return std::nullopt;
  if (rest.size() == 1) return Endpoint{host, default_port};
  std::optional<int> port = ReadPort(rest.substr(1));
  if (!port) return std::nullopt;
  return Endpoint{host, *port};
}

// "scheme://authority", with nothing after the authority.
std::optional<Endpoint> ReadOrigin(std::string_view origin) {
  size_t separator = origin.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  std::string_view scheme = origin.substr(0, separator);
  int default_port = 0;
  if (EqualsIgnoreCase(scheme, "http")) {
    default_port = kHttpPort;
  } else if (EqualsIgnoreCase(scheme, "https")) {
    default_port = kHttpsPort;
  }
  std::optional<Endpoint> endpoint = ReadAuthority(origin.substr(separator + 3), default_port);
  if (!endpoint || endpoint->port == 0) return std::nullopt;
  return endpoint;
}

bool SameEndpoint(std::string_view origin, std::string_view host) {
  std::optional<Endpoint> from = ReadOrigin(origin);
  std::optional<Endpoint> to = ReadAuthority(host, kHttpPort);
  return from && to && from->port == to->port && EqualsIgnoreCase(from->host, to->host);
}

// " <name>: "<value>"", or "(none)" in place of an absent value.
void AppendHeader(std::string& line, std::string_view name,
                  const std::optional<std::string>& value) {
  line.append(" ").append(name).append(": ");
  if (value) {
    // Escaping keeps a header value from breaking the single log line.
    line.append("\"").append(EscapeControls(*value)).append("\"");
  } else {
    line.append("(none)");
  }
}

std::string RefusalLine(const Request& request, const OriginHeaders& headers) {
  std::string line = "Refused a request from another origin: ";
  line.append(request.RemoteAddress).append(" ").append(EscapeControls(request.Method));
  line.append(" ").append(EscapeControls(request.URL));
  AppendHeader(line, "Sec-Fetch-Site", headers.sec_fetch_site);
  AppendHeader(line, "Origin", headers.origin);
  AppendHeader(line, "Host", headers.host);
  return line;
}

void MakeRefusal(Response& response) {
  response.Code = 403;
  response.CodeText = "Forbidden";
  std::vector<std::string> page = PageHead("Forbidden");
  page.insert(page.end(), {"    A submission sent from a page of another site is refused.<br>",
                           "  </body>", "</html>"});
  response.SetLines(std::move(page));
}

}  // namespace

OriginHeaders OriginHeadersOf(const Request& request) {
  return OriginHeaders{request.FindHeader("Sec-Fetch-Site"), request.FindHeader("Origin"),
                       request.FindHeader("Host")};
}

bool IsCrossOrigin(const OriginHeaders& headers) {
  // "same-site" and "cross-site" both count as another origin here, and Origin and Host are then
  // not looked at.
  if (headers.sec_fetch_site) {
    return *headers.sec_fetch_site != "same-origin" && *headers.sec_fetch_site != "none";
  }
  if (!headers.origin) return false;
  return !headers.host || !SameEndpoint(*headers.origin, *headers.host);
}

bool AnnouncesBody(const Request& request) {
  // Presence alone counts, whatever the value.
  if (request.FindHeader("Transfer-Encoding")) return true;
  std::string length = request.Header("Content-Length");
  // Any nonzero digit means a length above zero: "0" and "000" announce nothing, "10" does, and an
  // empty value has no digit at all.
  return length.find_first_of("123456789") != std::string::npos;
}

bool RefuseCrossOrigin(const Request& request, Response& response) {
  return RefuseCrossOrigin(request, response,
                           [](const std::string& line) { SystemLogError(kSystemLogTitle, line); });
}

bool RefuseCrossOrigin(const Request& request, Response& response, const RefusalLog& log) {
  OriginHeaders headers = OriginHeadersOf(request);
  if (!IsCrossOrigin(headers)) return false;
  MakeRefusal(response);
  log(RefusalLine(request, headers));
  return true;
}

}  // namespace tavimo
