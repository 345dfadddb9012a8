/*
 * Tests the cross-origin check made on incoming requests. IsCrossOrigin decides from three
 * optional header values, and OriginHeadersOf reads those values out of a Request's header list.
 * AnnouncesBody tells from the headers whether a body follows. RefuseCrossOrigin takes a whole
 * Request and either leaves the response alone or fills it with a 403 page and writes one log
 * line. Each case table pairs inputs with the expected outcome, and every failure message prints
 * the inputs so the failing row can be found.
 */
#include "server/http/origin_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/access_fixture.h"

namespace tavimo {
namespace {

// Naming std::nullopt lets each table row read as three slots, so a missing header stands out from
// an empty string.
constexpr std::nullopt_t kAbsent = std::nullopt;

TEST(OriginCheckTest, DecidesFromSecFetchSiteThenOriginAgainstHost) {
  const struct {
    OriginHeaders headers;
    bool cross;
  } kCases[] = {
      // Neither header: scripts and command-line clients.
      {{kAbsent, kAbsent, "localhost:8080"}, false},
      {{kAbsent, kAbsent, kAbsent}, false},
      // Sec-Fetch-Site decides whenever it is there, whatever Origin says.
      {{"same-origin", kAbsent, "localhost:8080"}, false},
      {{"none", kAbsent, "localhost:8080"}, false},
      {{"same-origin", "http://evil.example", "localhost:8080"}, false},
      {{"same-site", "http://localhost:8080", "localhost:8080"}, true},
      {{"cross-site", "http://localhost:8080", "localhost:8080"}, true},
      {{"", kAbsent, "localhost:8080"}, true},
      {{"Same-Origin", kAbsent, "localhost:8080"}, true},
      // Without it: Origin against Host, host and port.
      {{kAbsent, "http://localhost:8080", "localhost:8080"}, false},
      {{kAbsent, "http://LocalHost:8080", "localhost:8080"}, false},
      {{kAbsent, "http://127.0.0.1:8080", "127.0.0.1:8080"}, false},
      {{kAbsent, "http://127.0.0.1:8080", "localhost:8080"}, true},
      {{kAbsent, "http://localhost:8081", "localhost:8080"}, true},
      {{kAbsent, "http://evil.example", "localhost:8080"}, true},
      {{kAbsent, "http://localhost:8080.evil.example", "localhost:8080"}, true},
      {{kAbsent, "http://localhost:8080", kAbsent}, true},
      {{kAbsent, "http://localhost:8080", ""}, true},
      // Default ports: http 80, https 443; a Host without a port is 80.
      {{kAbsent, "http://host", "host"}, false},
      {{kAbsent, "http://host", "host:80"}, false},
      {{kAbsent, "http://host:80", "host"}, false},
      {{kAbsent, "http://host:", "host:80"}, false},
      {{kAbsent, "https://host", "host:443"}, false},
      {{kAbsent, "https://host", "host"}, true},
      {{kAbsent, "http://host", "host:8080"}, true},
      {{kAbsent, "ftp://host", "host"}, true},
      // IPv6 literals keep their brackets.
      {{kAbsent, "http://[::1]:8080", "[::1]:8080"}, false},
      {{kAbsent, "http://[::1]", "[::1]"}, false},
      {{kAbsent, "http://[::1]:8080", "[::2]:8080"}, true},
      // Origins that cannot be read count as another origin.
      {{kAbsent, "null", "localhost"}, true},
      {{kAbsent, "", "localhost"}, true},
      {{kAbsent, "localhost", "localhost"}, true},
      {{kAbsent, "http://", "localhost"}, true},
      {{kAbsent, "http://localhost/", "localhost"}, true},
      {{kAbsent, "http://user@localhost", "localhost"}, true},
      {{kAbsent, "http://localhost:80x", "localhost"}, true},
      {{kAbsent, "http://localhost:99999", "localhost:99999"}, true},
      {{kAbsent, "http://localhost:8080:8080", "localhost:8080"}, true},
  };
  // value_or("(none)") makes a missing header print differently from an empty one.
  for (const auto& c : kCases) {
    EXPECT_EQ(IsCrossOrigin(c.headers), c.cross)
        << c.headers.sec_fetch_site.value_or("(none)") << " | "
        << c.headers.origin.value_or("(none)") << " | " << c.headers.host.value_or("(none)");
  }
}

// Method, URL and remote address are fixed because the refusal log line in a later test echoes
// them back; only the headers vary.
Request WithHeaders(std::vector<std::pair<std::string, std::string>> headers) {
  Request request;
  request.Method = "POST";
  request.URL = "/?SQL=x";
  request.RemoteAddress = "127.0.0.1";
  request.Headers = std::move(headers);
  return request;
}

// Header names are read without regard to letter case, the last of two wins,
// and a header that is present with an empty value is present.
TEST(OriginCheckTest, ReadsTheHeadersWhateverTheirLetterCase) {
  // The two Host headers "b" then "c" show that the later one wins, and the names differ in case
  // to show that matching ignores case.
  OriginHeaders read = OriginHeadersOf(WithHeaders(
      {{"sec-fetch-site", "cross-site"}, {"ORIGIN", "http://a"}, {"host", "b"}, {"Host", "c"}}));
  EXPECT_EQ(read.sec_fetch_site, "cross-site");
  EXPECT_EQ(read.origin, "http://a");
  EXPECT_EQ(read.host, "c");
  // An Origin sent with an empty value gives an optional holding "", not nullopt. The first table
  // shows that an empty Origin counts as cross-origin, while a missing one does not.
  OriginHeaders empty = OriginHeadersOf(WithHeaders({{"Origin", ""}}));
  EXPECT_EQ(empty.sec_fetch_site, std::nullopt);
  EXPECT_EQ(empty.origin, "");
  EXPECT_EQ(empty.host, std::nullopt);
}

// A Content-Length that is empty or all zeros announces no body; a non-zero length or a chunked
// Transfer-Encoding does.
TEST(OriginCheckTest, AnnouncesBodyFromTheHeaders) {
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    bool body;
  } kCases[] = {
      {{}, false},
      {{{"Content-Length", "0"}}, false},
      {{{"Content-Length", "000"}}, false},
      {{{"Content-Length", ""}}, false},
      {{{"content-length", "12"}}, true},
      {{{"Content-Length", "10"}}, true},
      {{{"Transfer-Encoding", "chunked"}}, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AnnouncesBody(WithHeaders(c.headers)), c.body)
        << (c.headers.empty() ? "" : c.headers[0].first + ": " + c.headers[0].second);
  }
}

TEST(OriginCheckTest, RefusalIs403WithAShortPageAndOneLogLine) {
  // The Origin value carries a newline and a fake log tag. The expected log line below shows it
  // written as an escaped \n inside quotes, so it cannot start a second log line.
  Request request = WithHeaders({{"Sec-Fetch-Site", "cross-site"},
                                 {"Origin", "http://evil.example\n[Error] forged"},
                                 {"Host", "localhost:8080"}});
  testing::Wire wire;
  Response response(wire.Sink());
  std::vector<std::string> lines;
  // True means the response now holds the refusal, and the caller still has to send it, as
  // SendContent does here.
  EXPECT_TRUE(RefuseCrossOrigin(request, response,
                                [&lines](const std::string& line) { lines.push_back(line); }));
  response.SendContent();
  const std::string page =
      "<!doctype html>\n<html lang=\"ja\">\n  <head>\n    <meta charset=\"UTF-8\">\n"
      "    <title>Forbidden</title>\n  </head>\n  <body>\n"
      "    A submission sent from a page of another site is refused.<br>\n  </body>\n</html>\n";
  // Expected output is the status line, a Status header, a Content-Length equal to the page's byte
  // count, the content type, and then the page itself.
  EXPECT_EQ(wire.bytes, "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden\r\nContent-Length: " +
                            std::to_string(page.size()) + "\r\nContent-Type: text/html\r\n\r\n" +
                            page);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Refused a request from another origin: 127.0.0.1 POST /?SQL=x "
                       "Sec-Fetch-Site: \"cross-site\" Origin: \"http://evil.example\\n[Error] "
                       "forged\" Host: \"localhost:8080\""});
}

// Three requests that must pass: one with no headers, one with a same-origin Sec-Fetch-Site, and
// one whose Origin matches Host.
TEST(OriginCheckTest, SameOriginAndHeaderlessRequestsAreLeftAlone) {
  for (const Request& request :
       {WithHeaders({}), WithHeaders({{"Sec-Fetch-Site", "same-origin"}}),
        WithHeaders({{"Origin", "http://localhost:8080"}, {"Host", "localhost:8080"}})}) {
    testing::Wire wire;
    Response response(wire.Sink());
    bool logged = false;
    // Letting a request pass means a false result, no log call, and a response still at its
    // defaults, with code 200 and no content.
    EXPECT_FALSE(RefuseCrossOrigin(request, response, [&](const std::string&) { logged = true; }));
    EXPECT_FALSE(logged);
    EXPECT_EQ(response.Code, 200);
    EXPECT_TRUE(response.Content().empty());
  }
}

}  // namespace
}  // namespace tavimo
