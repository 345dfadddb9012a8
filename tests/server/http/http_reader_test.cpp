/*
 * Checks ReadRequestHead, which takes the bytes received so far and whether the connection has
 * ended. It answers need-more, complete (with method, URL, headers, body length and the head's
 * size) or close with a reason. The cases cover line endings, the request line's words,
 * Content-Length parsing and the size and line-count limits.
 */
#include "server/http/http_reader.h"

#include <gtest/gtest.h>

namespace tavimo {
namespace {

using Outcome = HeadReading::Outcome;

TEST(HttpReaderTest, ReadsRequestLineHeadersAndBodyLength) {
  std::string bytes =
      "POST /a/b?x=1 HTTP/1.1\r\nHost: h\r\ncontent-length:  12 \r\nX:\t v \x01\r\n"
      "no colon line\r\nX: last\r\n\r\nBODY";
  // Header values lose surrounding blanks and a trailing control byte, and a line without a colon
  // is dropped. Repeated names are kept in order, and head_size ends after the empty line, so the
  // rest is body.
  HeadReading reading = ReadRequestHead(bytes, false);
  ASSERT_EQ(reading.outcome, Outcome::kComplete);
  EXPECT_EQ(reading.head.Method, "POST");
  EXPECT_EQ(reading.head.URL, "/a/b?x=1");
  EXPECT_EQ(reading.head.BodyLength, 12u);
  EXPECT_EQ(bytes.substr(reading.head_size), "BODY");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(reading.head.Headers,
            (Headers{{"Host", "h"}, {"content-length", "12"}, {"X", "v"}, {"X", "last"}}));
}

TEST(HttpReaderTest, WaitsForTheEmptyLine) {
  // Before the end of input only CRLF CRLF ends the head; bare line feeds or a stray carriage
  // return keep it waiting.
  for (std::string bytes : {"", "GET", "GET / HTTP/1.1\r\n", "GET / HTTP/1.1\r\nA: b\r\n",
                            "GET / HTTP/1.1\n\n", "GET / HTTP/1.1\r\n\n\r"}) {
    EXPECT_EQ(ReadRequestHead(bytes, false).outcome, Outcome::kNeedMore) << bytes;
  }
}

TEST(HttpReaderTest, AtTheEndWhatIsLeftIsTheLastLine) {
  // With bare line feeds nothing is cut, so the whole text is read as the request line and no
  // headers come out, though the URL still ends at the next space.
  HeadReading reading = ReadRequestHead("GET /x HTTP/1.1\nHost: h\n\n", true);
  ASSERT_EQ(reading.outcome, Outcome::kComplete);
  EXPECT_EQ(reading.head.Method, "GET");
  EXPECT_EQ(reading.head.URL, "/x");
  EXPECT_TRUE(reading.head.Headers.empty());

  reading = ReadRequestHead("GET /y HTTP/1.0\r\nA: 1\r\nB: 2", true);
  ASSERT_EQ(reading.outcome, Outcome::kComplete);
  EXPECT_EQ(reading.head.Headers.size(), 2u);
}

TEST(HttpReaderTest, RequestLineWords) {
  struct Case {
    std::string line;
    Outcome outcome;
    std::string method, url, reason;
  };
  const std::string no_version = "Missing HTTP protocol version in request";
  const std::string no_method = "No REQUEST_METHOD passed from server.";
  // With two spaces the words no longer line up and the version test fails, while a request line
  // with no version at all, as in "get /", is accepted.
  const Case cases[] = {
      {"GET / HTTP/1.1", Outcome::kComplete, "GET", "/", ""},
      {"get /", Outcome::kComplete, "get", "/", ""},
      {"GET", Outcome::kComplete, "GET", "", ""},
      {"GET / http/1.1", Outcome::kClose, "", "", no_version},
      {"GET  / HTTP/1.1", Outcome::kClose, "", "", no_version},
      {"GET / HTTP/1.1 extra", Outcome::kComplete, "GET", "/", ""},
      {"", Outcome::kClose, "", "", no_method},
      {" / HTTP/1.1", Outcome::kClose, "", "", no_method},
  };
  for (const Case& c : cases) {
    HeadReading reading = ReadRequestHead(c.line + "\r\n\r\n", false);
    EXPECT_EQ(reading.outcome, c.outcome) << c.line;
    if (c.outcome == Outcome::kComplete) {
      EXPECT_EQ(reading.head.Method, c.method) << c.line;
      EXPECT_EQ(reading.head.URL, c.url) << c.line;
    } else {
      EXPECT_EQ(reading.reason, c.reason) << c.line;
    }
  }
}

TEST(HttpReaderTest, MalformedRequestLineClosesBeforeTheHeaders) {
  // The request line is judged as soon as it is complete, even while the headers are still
  // arriving.
  EXPECT_EQ(ReadRequestHead("GET / FTP\r\nHost", false).outcome, Outcome::kClose);
}

TEST(HttpReaderTest, ConnectionClosedWithoutBytesIsAnEmptyRequestLine) {
  HeadReading reading = ReadRequestHead("", true);
  EXPECT_EQ(reading.outcome, Outcome::kClose);
  EXPECT_EQ(reading.reason, "No REQUEST_METHOD passed from server.");
}

TEST(HttpReaderTest, ContentLengthOnlyWhenAWholeNumberAboveZero) {
  const std::pair<std::string, uint64_t> cases[] = {
      {"5", 5}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}, {"99999999999", 0}, {"$10", 16}};
  for (const auto& [value, length] : cases) {
    HeadReading reading = ReadRequestHead(
        "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: " + value + "\r\n\r\n", false);
    ASSERT_EQ(reading.outcome, Outcome::kComplete);
    EXPECT_EQ(reading.head.BodyLength, length) << value;
  }
}

TEST(HttpReaderTest, LimitsCloseTheConnection) {
  // A request line longer than kMaxRequestHeadBytes closes the connection whether the line is
  // unfinished, ended, or the input is over.
  std::string long_line = "GET /" + std::string(kMaxRequestHeadBytes, 'a');
  EXPECT_EQ(ReadRequestHead(long_line, false).outcome, Outcome::kClose);
  EXPECT_EQ(ReadRequestHead(long_line + " HTTP/1.1\r\n\r\n", false).outcome, Outcome::kClose);
  EXPECT_EQ(ReadRequestHead(long_line, true).outcome, Outcome::kClose);

  std::string many = "GET / HTTP/1.1\r\n";
  // kMaxHeaderLines + 1 header lines close the connection; exactly kMaxHeaderLines still
  // completes.
  for (size_t i = 0; i <= kMaxHeaderLines; ++i) many += "A: b\r\n";
  EXPECT_EQ(ReadRequestHead(many + "\r\n", false).outcome, Outcome::kClose);

  std::string just_fits = "GET / HTTP/1.1\r\n";
  for (size_t i = 0; i < kMaxHeaderLines; ++i) just_fits += "A: b\r\n";
  EXPECT_EQ(ReadRequestHead(just_fits + "\r\n", false).outcome, Outcome::kComplete);
}

}  // namespace
}  // namespace tavimo
