// Submissions (forms, and GETs that run input scripts) that a page of another
// site makes the browser send with the user's cached credentials, through the
// real binary: refused with 403 before anything runs, while the same requests
// from the site itself, from clients that send no origin headers, and plain
// GETs from anywhere are served.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/site_fixture.h"

namespace tavimo::testing {
namespace {

using Headers = std::vector<std::string>;

// `request` with `headers` ("Name: value") added after its own header lines;
// of a header given twice the last line counts.
std::string WithHeaders(std::string request, const Headers& headers) {
  std::string lines;
  for (const std::string& header : headers) lines += header + "\r\n";
  return request.insert(request.find("\r\n\r\n") + 2, lines);
}

class CrossOriginE2E : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("shop.db"), "CREATE TABLE 記録(品名);\n");
    AddTemplate("一覧表", "[＠データ＠]");
    AddDefinition("登録", "", "./shop.db", "", "INSERT INTO 記録 VALUES('「品名」');",
                  "SELECT 品名 FROM 記録;");
    AddDefinition("消すTABSET", "", "./shop.db", "DELETE FROM 記録;",
                  "INSERT INTO 記録 VALUES('tabset');", "SELECT 品名 FROM 記録;");
    Start();
  }

  std::string Self() const { return "http://localhost:" + std::to_string(server_->port()); }
  std::string HostHeader() const { return "Host: localhost:" + std::to_string(server_->port()); }

  // The status line, the "Status:" line and the short page of a refusal.
  static bool IsRefusal(const RawResponse& response) {
    return response.head.starts_with(
               "HTTP/1.1 403 Forbidden\r\nStatus: 403 Forbidden\r\nContent-Length: ") &&
           response.body.find("another site") != std::string::npos;
  }

  RawResponse Send(const std::string& request, const Headers& headers) const {
    return ParseResponse(server_->Send(WithHeaders(request, headers)));
  }
  std::vector<std::string> Stored() const {
    return QueryRows(Path("shop.db"), "SELECT * FROM 記録");
  }
  std::vector<std::string> Images() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path("images"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Headers a browser sends for a page of another origin. The requests
  // carry "Host: localhost" already; an added Host line replaces it.
  std::vector<Headers> Foreign() const {
    return {
        {"Sec-Fetch-Site: cross-site", "Origin: http://evil.example"},
        {"Sec-Fetch-Site: same-site", "Origin: http://localhost:1"},
        {"sec-fetch-site: cross-site"},
        {"Origin: http://evil.example", HostHeader()},
        {"ORIGIN: http://localhost:" + std::to_string(server_->port() + 1), HostHeader()},
        {"Origin: http://127.0.0.1:" + std::to_string(server_->port()), HostHeader()},
        {"Origin: null", HostHeader()},
    };
  }
  std::vector<Headers> Own() const {
    return {
        {},
        {"Sec-Fetch-Site: same-origin", "Origin: " + Self()},
        {"Sec-Fetch-Site: none"},
        {"Origin: " + Self(), HostHeader()},
        {"Origin: http://localhost", "Host: localhost:80"},
    };
  }
};

TEST_F(CrossOriginE2E, FormsFromAnotherOriginRunNothingAndStoreNothing) {
  const std::string post = PostForm("/", Form({{"SQL", "登録"}, {"品名", "forged"}}), Auth());
  const std::string qx7 =
      GetRequest("/?SQL=" + Encode("登録") + "&" + Encode("品名") + "=forged&HTML=QX7", Auth());
  const std::string without_credentials = PostForm("/", Form({{"SQL", "登録"}}));
  for (const Headers& headers : Foreign()) {
    for (const std::string& request : {post, qx7, without_credentials}) {
      RawResponse response = Send(request, headers);
      EXPECT_TRUE(IsRefusal(response)) << headers[0] << "\n" << response.head << response.body;
    }
  }
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(ReadFile("log.txt"), "") << "a refused request writes no START line";
}

TEST_F(CrossOriginE2E, FormsFromTheSiteItselfAndFromClientsWithoutOriginAreServed) {
  int n = 0;
  for (const Headers& headers : Own()) {
    std::string name = "own" + std::to_string(++n);
    RawResponse response =
        Send(PostForm("/", Form({{"SQL", "登録"}, {"品名", name}}), Auth()), headers);
    EXPECT_EQ(response.status, 200) << (headers.empty() ? "(none)" : headers[0]);
    EXPECT_NE(response.body.find("\"" + name + "\""), std::string::npos) << response.body;
  }
  EXPECT_EQ(Stored().size(), Own().size());
}

// A link or an image of another site that names a TABSET definition would
// run its input scripts: it is a submission like a form.
TEST_F(CrossOriginE2E, TabsetGetsFromAnotherOriginRunNothing) {
  ExecScript(Path("shop.db"), "INSERT INTO 記録 VALUES('old');\n");
  const std::string target = "/?SQL=" + Encode("消すTABSET");
  for (const Headers& headers : Foreign()) {
    for (const std::string& request : {GetRequest(target, Auth()), GetRequest(target)}) {
      RawResponse response = Send(request, headers);
      EXPECT_TRUE(IsRefusal(response)) << headers[0] << "\n" << response.head << response.body;
    }
  }
  EXPECT_EQ(Stored(), std::vector<std::string>{"old"});
  EXPECT_EQ(ReadFile("log.txt"), "") << "a refused request writes no START line";

  for (const Headers& headers : Own()) {
    ExecScript(Path("shop.db"), "INSERT INTO 記録 VALUES('old');\n");
    RawResponse response = Send(GetRequest(target, Auth()), headers);
    EXPECT_EQ(response.status, 200) << (headers.empty() ? "(none)" : headers[0]);
    EXPECT_EQ(Stored(), std::vector<std::string>{"tabset"});
  }
}

// A link or bookmark on another site only displays: it is served as before.
TEST_F(CrossOriginE2E, PlainGetsFromAnotherOriginAreServed) {
  ExecScript(Path("shop.db"), "INSERT INTO 記録 VALUES('りんご');\n");
  for (const Headers& headers : Foreign()) {
    RawResponse display = Send(GetRequest("/?SQL=" + Encode("登録"), Auth()), headers);
    EXPECT_EQ(display.status, 200) << headers[0];
    EXPECT_EQ(display.body, "[[\"品名\"],[\"りんご\"]]\n");
    EXPECT_EQ(Send(GetRequest("/", Auth()), headers).status, 200);
    EXPECT_EQ(Send(GetRequest("/upload", Auth()), headers).status, 200);
  }
}

TEST_F(CrossOriginE2E, UploadsFromAnotherOriginStoreNothing) {
  const std::string upload = MultipartRequest("/upload", {{"input", "forged", "x.txt"}}, Auth());
  for (const Headers& headers : Foreign()) {
    EXPECT_TRUE(IsRefusal(Send(upload, headers))) << headers[0];
  }
  EXPECT_TRUE(Images().empty());

  RawResponse own = Send(upload, {"Sec-Fetch-Site: same-origin", "Origin: " + Self()});
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body, "forged");
  EXPECT_EQ(Images(), std::vector<std::string>{"x.txt"});
}

}  // namespace
}  // namespace tavimo::testing
