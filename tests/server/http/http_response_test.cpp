/*
 * Checks Response, which gathers a status, headers and body lines and writes them through a
 * ResponseSink callback once SendContent is called; the tests capture the sink's output in a
 * string. They cover the order and framing of head lines, reason phrases, and how Content-Length
 * tracks the lines. They also cover line splitting, a second send, streaming a body from a file
 * descriptor and a large body.
 */
#include "server/http/http_response.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/failure.h"

namespace tavimo {
namespace {

struct Captured {
  std::string bytes;
  ResponseSink Sink() {
    return [this](std::string_view piece) { bytes.append(piece); };
  }
};

TEST(HttpResponseTest, UntouchedResponseGoesOutWithoutLengthAndBody) {
  Captured wire;
  Response response(wire.Sink());
  response.SendContent();
  // With no lines and no length set, no Content-Length line is written and nothing follows the
  // blank line.
  EXPECT_EQ(wire.bytes, "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_TRUE(response.HeadersSent());
  EXPECT_TRUE(response.ContentSent());
}

TEST(HttpResponseTest, FramesLinesWithLengthBeforeTypeAndCustomHeadersInOrder) {
  Captured wire;
  Response response(wire.Sink());
  response.Code = 401;
  response.SetCustomHeader("WWW-Authenticate", "Basic realm=\"x\"");
  response.SetCustomHeader("X-Empty", "");
  response.SetCustomHeader("Connection", "close");
  response.SetCustomHeader("www-authenticate", "Basic");  // replaced in place
  response.AddLine("ab");
  response.AddLine("日本");
  response.SendContent();
  // Content-Length 10 counts "ab\n" (3) and two three-byte UTF-8 characters plus a newline (7).
  // The empty-valued header is left out, and the later, differently cased name takes over the
  // value but keeps the first spelling and position.
  EXPECT_EQ(wire.bytes,
            "HTTP/1.1 401 Unauthorized\r\nStatus: 401 OK\r\nContent-Length: 10\r\n"
            "Content-Type: text/html\r\nWWW-Authenticate: Basic\r\nConnection: close\r\n\r\n"
            "ab\n日本\n");
}

TEST(HttpResponseTest, ReasonPhrases) {
  // Unknown codes get "Unknown status" with the number padded to three digits, while the Status
  // line carries CodeText instead of the phrase.
  const std::pair<int, std::string> cases[] = {{200, "200 OK"},
                                               {400, "400 Bad Request"},
                                               {403, "403 Forbidden"},
                                               {404, "404 Not Found"},
                                               {405, "405 Method Not Allowed"},
                                               {500, "500 Internal Server Error"},
                                               {503, "503 Service Unavailable"},
                                               {299, "299 Unknown status"},
                                               {42, "042 Unknown status"}};
  for (const auto& [code, line] : cases) {
    Captured wire;
    Response response(wire.Sink());
    response.Code = code;
    response.CodeText = "T";
    response.SendContent();
    EXPECT_EQ(wire.bytes.substr(0, wire.bytes.find("\r\n")), "HTTP/1.1 " + line);
    EXPECT_NE(wire.bytes.find("\r\nStatus: " + std::to_string(code) + " T\r\n"), std::string::npos);
  }
}

TEST(HttpResponseTest, ContentLengthFollowsLines) {
  Response response([](std::string_view) {});
  // A fresh response reports no length, and a length that was set is overwritten once lines
  // change: "abc\n" gives 4, and "" then "xy" give "\n" plus "xy\n", again 4.
  EXPECT_FALSE(response.ContentLength());
  response.SetContentLength(99);
  response.AddLine("abc");
  EXPECT_EQ(response.ContentLength(), 4);
  response.SetLines({"", "xy"});
  EXPECT_EQ(response.ContentLength(), 4);
  response.SetContent("");
  EXPECT_EQ(response.ContentLength(), 0);
  EXPECT_TRUE(response.Contents().empty());
}

TEST(HttpResponseTest, SetContentCutsAtEveryLineBreak) {
  // CR, LF and CRLF each end a line and every line gets one LF, so a closing break adds no empty
  // line, but a doubled one does.
  const std::pair<std::string, std::string> cases[] = {{"a\r\nb\rc\nd", "a\nb\nc\nd\n"},
                                                       {"a\n", "a\n"},
                                                       {"a\r\n\r\n", "a\n\n"},
                                                       {"", ""},
                                                       {"\n", "\n"}};
  for (const auto& [text, content] : cases) {
    Response response([](std::string_view) {});
    response.SetContent(text);
    EXPECT_EQ(response.Content(), content) << text;
    EXPECT_EQ(response.ContentLength(), static_cast<int64_t>(content.size()));
  }
}

TEST(HttpResponseTest, SendingTwiceFails) {
  Captured wire;
  Response response(wire.Sink());
  response.AddLine("x");
  response.SendContent();
  size_t sent = wire.bytes.size();
  try {
    response.SendContent();
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "HTTP Response content was already sent");
  }
  // The failed second send writes nothing more to the sink.
  EXPECT_EQ(wire.bytes.size(), sent);
}

TEST(HttpResponseTest, StreamBodyFromCurrentPosition) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  // The descriptor is duplicated so it stays open after fclose. The body starts at the current
  // offset 4, so only BODY is sent and the added line is dropped.
  int fd = dup(fileno(file));
  fclose(file);
  ASSERT_EQ(write(fd, "skipBODY", 8), 8);
  lseek(fd, 4, SEEK_SET);
  Captured wire;
  Response response(wire.Sink());
  response.AddLine("ignored");
  response.ContentType = "Application/octet-stream";
  response.SetContentStream(fd, 4);
  response.SendContent();
  EXPECT_EQ(wire.bytes,
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 4\r\n"
            "Content-Type: Application/octet-stream\r\n\r\nBODY");
}

TEST(HttpResponseTest, LargeBodyArrivesWhole) {
  Captured wire;
  Response response(wire.Sink());
  std::string line(1000, 'x');
  for (int i = 0; i < 500; ++i) response.AddLine(line);
  response.SendContent();
  std::string body = wire.bytes.substr(wire.bytes.find("\r\n\r\n") + 4);
  // Each line is 1000 bytes plus a newline, so 500 lines make 500500 bytes.
  EXPECT_EQ(body.size(), 500u * 1001u);
  EXPECT_NE(wire.bytes.find("Content-Length: 500500\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tavimo
