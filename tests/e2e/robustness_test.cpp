// Bad input against the real binary: malformed and oversized requests,
// bodies that never arrive, silent clients, invalid UTF-8, very many fields,
// broken multipart framing and paths that try to leave "images". Each gets
// its answer or a closed connection, and the server goes on serving.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/robust_site.h"
#include "server/http/http_reader.h"

namespace tavimo::testing {
namespace {

// Fixture for the robustness tests. It starts the binary only after RobustSite has laid out the
// installation, so every test talks to a running server.
class RobustnessTest : public RobustSite {
 protected:
  void SetUp() override {
    RobustSite::SetUp();
    // A skipped site has no installation, so Start must not run.
    if (IsSkipped()) return;
    Start();
  }

  // The request is built by hand so the test controls the Content-Type exactly, including broken
  // boundary parameters. Content-Length is the true byte count of the body, so any refusal comes
  // from the framing and not from a short body.
  std::string UploadRequest(const std::string& content_type, const std::string& body) const {
    return "POST /upload HTTP/1.1\r\nHost: localhost\r\nAuthorization: " + Auth() +
           "\r\nContent-Type: " + content_type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

// One file part. It opens with "--" plus the boundary and ends with the content's CR LF, without
// the closing delimiter; callers append "--b--\r\n" when they want a complete body. For example,
// FilePart("b", "input", "a.txt", "data") ends with "data\r\n".
std::string FilePart(const std::string& boundary, const std::string& field,
                     const std::string& file_name, const std::string& content) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
         "\"; filename=\"" + file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
         content + "\r\n";
}

// Each request is broken at the request line. The server must send nothing back before the
// connection ends, and it must still serve a plain request after every case.
TEST_F(RobustnessTest, MalformedRequestLinesAreClosedWithoutAnswer) {
  const char* requests[] = {
      "GET /images/ok.txt FTP/1.0\r\n\r\n",  // a third word that is no HTTP version
      "\r\n\r\n",                            // an empty request line
      " /images/ok.txt HTTP/1.1\r\n\r\n",    // an empty method
      "",                                    // a client that closes at once
  };
  for (const char* request : requests) {
    // An empty string means no byte arrived before the server closed or the client's read timed
    // out.
    EXPECT_EQ(SendAndClose(server_->port(), request), "") << request;
    ExpectServing();
  }
}

TEST_F(RobustnessTest, OddButWellFormedRequestLinesAreServed) {
  // Without a version the request is still read; with LF line ends the whole
  // text is the request line once the client has closed its side, and its
  // second word is still the target.
  const char* requests[] = {
      "GET /images/ok.txt\r\n\r\n",
      "GET /images/ok.txt HTTP/1.1\nHost: localhost\n\n",
      "get /images/ok.txt HTTP/1.0\r\nhOsT: x\r\nNoColonLine\r\n\r\n",
  };
  // The third request also expects the method and header names to be matched without regard to
  // case, and a head line without a colon to be passed over.
  for (const char* request : requests) {
    RawResponse response = ParseResponse(SendAndClose(server_->port(), request));
    EXPECT_EQ(response.status, 200) << request;
    EXPECT_EQ(response.body, "ok") << request;
  }
}

// Either outcome is accepted: an empty answer or one whose status line starts "HTTP/1.1 ". The
// server must not hang, and it must not write anything that is not a response. The last case puts
// 1000 spaces between the method and the target.
TEST_F(RobustnessTest, BinaryGarbageGetsAnAnswerOrAClosedConnection) {
  const std::string requests[] = {
      std::string("\x00\xff\xfe\x01 \x7f\r\n\r\n", 10),
      std::string(70000, '\0'),
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS client hello
      "GET " + std::string(1000, ' ') + "/images/ok.txt HTTP/1.1\r\n\r\n",
  };
  for (const std::string& request : requests) {
    std::string answer = SendAndClose(server_->port(), request);
    // Only the first 80 bytes go into the failure message, so binary answers stay readable.
    EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 ")) << answer.substr(0, 80);
    ExpectServing();
  }
}

// Each head goes over the limit in its own way: one 200 KiB header line, 5000 header lines, a 200
// KiB target, or a head that never reaches its blank line. Unlike SendAndClose, this client keeps
// its sending side open, so a closed connection shows that the server ended it.
TEST_F(RobustnessTest, HeadsOverTheLimitAreClosedWithoutAnswer) {
  const std::string ok = "GET /images/ok.txt HTTP/1.1\r\n";
  std::string many_lines;
  // These lines are 13 to 16 bytes each, 78890 bytes in all. This case is refused for its many
  // short lines rather than for one long one.
  for (int i = 0; i < 5000; ++i) many_lines += "X-Line-" + std::to_string(i) + ": v\r\n";
  const std::string requests[] = {
      ok + "X-Long: " + std::string(200 * 1024, 'a') + "\r\n\r\n",
      ok + many_lines + "\r\n",
      "GET /images/" + std::string(200 * 1024, 'a') + " HTTP/1.1\r\n\r\n",
      // A head that never ends keeps arriving until the limit.
      ok + std::string(1024 * 1024, 'b'),
  };
  for (const std::string& request : requests) {
    Client client(server_->port());
    client.Send(request);
    bool closed = false;
    EXPECT_EQ(client.ReceiveAll(&closed), "");
    // ReceiveAll sets closed only on a zero-length read or ECONNRESET, so a read that timed out
    // fails here.
    EXPECT_TRUE(closed);
    ExpectServing();
  }
}

// A head of ordinary size, about 30.8 KB in 100 lines of 307 or 308 bytes each, must still be
// answered in full.
TEST_F(RobustnessTest, HeadsOfOrdinaryLargeSizeAreServed) {
  std::string request = "GET /images/ok.txt HTTP/1.1\r\n";
  for (int i = 0; i < 100; ++i) {
    request += "X-" + std::to_string(i) + ": " + std::string(300, 'v') + "\r\n";
  }
  RawResponse response = ParseResponse(server_->Send(request + "\r\n"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "ok");
}

// Content-Length claims 100 more bytes than are sent, and SendAndClose then closes the sending
// side, so the body can never complete. Nothing of the form may run: there must be no answer, no
// row in 注文 and no log.txt.
TEST_F(RobustnessTest, BodyShorterThanItsLengthRunsNothing) {
  std::string body = Form({{"SQL", "注文登録"}, {"提出", "short"}, {"品名", "x"}});
  std::string request = "POST / HTTP/1.1\r\nAuthorization: " + Auth() +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(body.size() + 100) + "\r\n\r\n" + body;
  EXPECT_EQ(SendAndClose(server_->port(), request), "");
  EXPECT_TRUE(Orders().empty());
  EXPECT_FALSE(std::filesystem::exists(Path("log.txt")));
  ExpectServing();
}

TEST_F(RobustnessTest, HugeContentLengthWithoutBodyIsClosed) {
  // The lengths are one trillion, the largest 64-bit unsigned value, and a number beyond 64 bits.
  // Each is followed by only five body bytes.
  const char* lengths[] = {"1000000000000", "18446744073709551615", "99999999999999999999999"};
  for (const char* length : lengths) {
    std::string request = "POST / HTTP/1.1\r\nAuthorization: " + Auth() +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " +
                          std::string(length) + "\r\n\r\nSQL=x";
    std::string answer = SendAndClose(server_->port(), request);
    EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 ")) << length;
    ExpectServing();
  }
  // No case may have stored an order, whatever answer it got.
  EXPECT_TRUE(Orders().empty());
}

// A form body as long as the form text limit cannot fit even as one field,
// whose line costs more than its text: the server refuses it after the head,
// while the client is still sending the body.
TEST_F(RobustnessTest, FormBodyThatCannotFitIsRefusedUnread) {
  // The body is exactly kMaxFormTextBytes long: the 4 bytes of "SQL=" plus the limit minus 4.
  const std::string body = "SQL=" + std::string(kMaxFormTextBytes - 4, 'x');
  Client client(server_->port());
  // Send answers false once send fails, for example when the server has reset the connection.
  // MSG_NOSIGNAL keeps that failure from killing the test process.
  const bool sent_whole = client.Send(PostForm("/", body, Auth()));
  bool closed = false;
  EXPECT_EQ(client.ReceiveAll(&closed), "");
  EXPECT_TRUE(closed);
  EXPECT_FALSE(sent_whole) << "the server read the whole body";
  EXPECT_FALSE(std::filesystem::exists(Path("log.txt")));
  ExpectServing();
}

// The silent client connects and never sends a byte. The second client must be served while the
// first is still open, and the server must then close the silent one without an answer.
TEST_F(RobustnessTest, SilentClientIsDroppedAndTheNextOneServed) {
  Client silent(server_->port());
  ASSERT_TRUE(silent.connected());
  Client next(server_->port());
  ASSERT_TRUE(next.Send(GetRequest("/images/ok.txt")));
  RawResponse response = ParseResponse(next.ReceiveAll());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "ok");
  bool closed = false;
  EXPECT_EQ(silent.ReceiveAll(&closed), "");
  // closed rules out the client's own 150-second read timeout as the reason the read ended.
  EXPECT_TRUE(closed);
}

// Each invalid value goes into 提出 and 品名, and also into a field whose name is itself invalid.
// Every submission must give a page that is not an error page.
TEST_F(RobustnessTest, InvalidUtf8InFieldsIsStoredAsSent) {
  const std::string invalid[] = {
      "\xff\xfe",
      "\xc0\x80\xed\xa0\x80",          // an overlong NUL and a surrogate
      "\xe3\x80",                      // the first two bytes of "「"
      "\xe3\x80\x8c\xff\xe3\x80\x8d",  // "「", a stray byte, "」"
  };
  for (const std::string& value : invalid) {
    RawResponse response = ParseResponse(server_->Send(
        Submit({{"SQL", "注文登録"}, {"提出", value}, {"品名", value}, {"\xff\xfe", value}})));
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(IsErrorPage(response)) << response.body;
  }
  // Orders reads 提出 in rowid order, one row per submission, so stored[i] pairs with invalid[i].
  std::vector<std::string> stored = Orders();
  ASSERT_EQ(stored.size(), std::size(invalid));
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], invalid[i]);
  ExpectServing();
}

// The template and both included files carry invalid bytes, inside and outside the markers. The
// page must begin with the template's own raw byte after "<p>" and contain bad.html's four bytes
// unchanged.
TEST_F(RobustnessTest, InvalidUtf8InTemplatesAndIncludesIsPassedThrough) {
  WriteBytes(Path("include/odd.html"), std::string("\xff\xfe\x41\x00\x42", 5));
  WriteBytes(Path("include/bad.html"), "\xc3\x28\xe2\x82");
  AddTemplate(
      "壊れ",
      "<p>\xff「\xe3\x80『\xe3」【odd.html】【bad.html】【\xff\xfe】＠デ\xff＠＠データ＠</p>");
  RawResponse response = ParseResponse(
      server_->Send(GetRequest("/?SQL=" + Encode("注文登録") + "&HTML=" + Encode("壊れ"), Auth())));
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.body.starts_with("<p>\xff")) << response.body;
  EXPECT_NE(response.body.find("\xc3\x28\xe2\x82"), std::string::npos);
  ExpectServing();
}

TEST_F(RobustnessTest, InvalidUtf8InFileNamesIsStoredAndServedAsSent) {
  const std::string name = "\xff\xfe\x80x.txt";
  // The file name's raw bytes must survive the upload unchanged, both as the stored name under
  // images and when the file is served under that name.
  RawResponse upload = PostMultipart("/upload", {{"input", "content", name}});
  EXPECT_EQ(upload.status, 200);
  EXPECT_EQ(upload.body, "content");
  EXPECT_EQ(ReadFile("images/" + name), "content");

  RawResponse served = ParseResponse(server_->Send(GetRequest("/images/" + name)));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "content");
  served = ParseResponse(server_->Send(GetRequest("/images/%FF%FE%80x.txt")));
  EXPECT_EQ(served.status, 404);  // escapes are not decoded
  ExpectServing();
}

// 10000 extra fields lie between 提出 and 品名. 品名 comes last, so finding "last" in the page shows the
// final field was still read after all the others. One row, "many", must be stored.
TEST_F(RobustnessTest, TenThousandFormFieldsAreRead) {
  std::vector<std::pair<std::string, std::string>> fields = {{"SQL", "注文登録"}, {"提出", "many"}};
  for (int i = 0; i < 10000; ++i) {
    fields.emplace_back(std::string("f").append(std::to_string(i)), "v");
  }
  fields.emplace_back("品名", "last");
  RawResponse response = ParseResponse(server_->Send(Submit(fields)));
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("last"), std::string::npos);
  EXPECT_EQ(Orders(), std::vector<std::string>{"many"});

  // The same count of query parameters on a GET. The page must list the row stored by the POST
  // above.
  std::string query = "/?SQL=" + Encode("注文登録");
  for (int i = 0; i < 10000; ++i) query += "&q=1";
  response = ParseResponse(server_->Send(GetRequest(query, Auth())));
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("many"), std::string::npos);

  // 10000 multipart parts with no file name; /upload must still answer with its form.
  std::string multipart;
  for (int i = 0; i < 10000; ++i) {
    multipart +=
        "--b\r\nContent-Disposition: form-data; name=\"m" + std::to_string(i) + "\"\r\n\r\nv\r\n";
  }
  response = ParseResponse(
      server_->Send(UploadRequest("multipart/form-data; boundary=b", multipart + "--b--\r\n")));
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("<form id=\"form\""), std::string::npos);
}

TEST_F(RobustnessTest, BrokenMultipartFramingGivesNoUploadedFile) {
  const std::string file = FilePart("b", "input", "a.txt", "data");
  const std::string big(2 * 1024 * 1024, 'x');  // spooled to a temporary file
  struct Case {
    const char* what;
    std::string content_type;
    std::string body;
  };
  // Every case, including a large body that is spooled, must still answer 200 with the upload form
  // and must store no file.
  const Case cases[] = {
      {"no closing delimiter", "multipart/form-data; boundary=b", file},
      {"no boundary", "multipart/form-data", file + "--b--\r\n"},
      {"boundary not in the body", "multipart/form-data; boundary=zz", file + "--b--\r\n"},
      {"closing delimiter only", "multipart/form-data; boundary=b", "--b--\r\n"},
      {"closing before opening", "multipart/form-data; boundary=b", "--b--\r\n" + file},
      {"part without blank line", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n--b--\r\n"},
      {"content exactly CR LF", "multipart/form-data; boundary=b",
       FilePart("b", "input", "a.txt", "\r\n") + "--b--\r\n"},
      {"part head over the limit", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\nX: " +
           std::string(100 * 1024, 'h') + "\r\n\r\ndata\r\n--b--\r\n"},
      {"boundary longer than the body", "multipart/form-data; boundary=" + std::string(500, 'b'),
       "--bb--"},
      {"large body without closing delimiter", "multipart/form-data; boundary=b",
       FilePart("b", "input", "big.txt", big)},
      {"another parameter with = first", "multipart/form-data; charset=utf-8; boundary=b",
       file + "--b--\r\n"},
  };
  for (const Case& c : cases) {
    RawResponse response = ParseResponse(server_->Send(UploadRequest(c.content_type, c.body)));
    EXPECT_EQ(response.status, 200) << c.what;
    EXPECT_NE(response.body.find("<form id=\"form\" action=\"/upload\""), std::string::npos)
        << c.what << ": " << response.body.substr(0, 200);
  }
  // Counts the entries in images. Any file kept by a case would make this more than the one
  // ok.txt.
  size_t stored = std::distance(std::filesystem::directory_iterator(Path("images")),
                                std::filesystem::directory_iterator());
  EXPECT_EQ(stored, 1u);  // ok.txt alone
  ExpectServing();
}

TEST_F(RobustnessTest, OddMultipartFramingKeepsTheServerServing) {
  // Four content types crossed with three bodies make 12 requests. The only demand is a 200 answer
  // to each.
  const char* content_types[] = {
      "multipart/form-data; boundary=\"b",  // an unbalanced quote
      "multipart/form-data; boundary=",
      "multipart/form-data; boundary=\"\"",
      "MULTIPART/FORM-DATA; boundary=--",
  };
  const std::string bodies[] = {
      "--\r\n\r\n----",
      "------\r\nContent-Disposition: form-data; name=\"a\r\n\r\n\r\n------",
      std::string("--b\r\n\r\n\r\n--b\r\n\0\r\n--b--", 22),
  };
  for (const char* content_type : content_types) {
    for (const std::string& body : bodies) {
      RawResponse response = ParseResponse(server_->Send(UploadRequest(content_type, body)));
      EXPECT_EQ(response.status, 200) << content_type;
    }
  }
  ExpectServing();
}

// Targets with literal ".." segments that climb out of images get 403. Escaped, doubly escaped,
// backslashed or tripled dots are not taken as a climb and find nothing, so they get 404.
// "/images/" gets 400, and a path that leaves images and comes back is served.
TEST_F(RobustnessTest, PathsThatLeaveImagesAreRefused) {
  WriteBytes(Path("secret.txt"), "secret");
  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"/images/../secret.txt", 403},
      {"/IMAGES/../secret.txt", 403},
      {"/images/../../etc/passwd", 403},
      {"/images/sub/../../secret.txt", 403},
      {"/images/./../secret.txt", 403},
      {"/images//../secret.txt", 403},
      {"/images///../secret.txt", 403},
      {"/images/ok.txt/../../secret.txt", 403},
      {"/images/..", 403},
      {"/images/../VADoda.db", 403},
      {"/images/..%2fsecret.txt", 404},
      {"/images/%2e%2e/secret.txt", 404},
      {"/images/.%2e/secret.txt", 404},
      {"/images/%252e%252e/secret.txt", 404},
      {"/images/..\\secret.txt", 404},
      {"/images/.../secret.txt", 404},
      {"/images/%00/../../secret.txt", 403},
      {"/images/", 400},
      {"/images", 404},
      {"/images/../images/ok.txt", 200},
  };
  for (const Case& c : cases) {
    RawResponse response = ParseResponse(server_->Send(GetRequest(c.target)));
    EXPECT_EQ(response.status, c.status) << c.target;
    // No body may contain secret.txt's text or a SQLite file header, so neither that file nor a
    // database leaks, even through an error page.
    EXPECT_EQ(response.body.find("secret"), std::string::npos) << c.target;
    EXPECT_EQ(response.body.find("SQLite format 3"), std::string::npos) << c.target;
  }
  // Targets that are no path of the location go to the page engine, which
  // asks for credentials.
  for (const char* target :
       {"http://localhost/images/../secret.txt", "../secret.txt", "/x/../images/../secret.txt"}) {
    RawResponse response = ParseResponse(server_->Send(GetRequest(target)));
    EXPECT_EQ(response.status, 401) << target;
  }
  ExpectServing();
}

}  // namespace
}  // namespace tavimo::testing
