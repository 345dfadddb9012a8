/*
 * Tests MyShowRequestException, which turns a failure into an HTML error page showing SQLname,
 * SQLbun and the failure's message. The page is added after what the response already holds and is
 * sent with status 200. The fixture saves those two globals and restores them when each test ends.
 * Page fills the template's three places, and Sent puts the expected head before a body.
 */
#include "server/pages/error_page.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/text.h"
#include "server/access_fixture.h"

namespace tavimo {
namespace {

// The thirteen lines of the page, each followed by LF.
const char kErrorPage[] = R"(<!doctype html>
<html lang="ja">
  <head>
    <meta charset="UTF-8">
    <title>SQLite実行エラー</title>
  </head>
  <body>
    <big><b>SQLite実行エラー</b></big><hr>
    SQL名：@NAME@<br>
    SQL文：@SCRIPT@<br>
    エラー内容：<hr>@MESSAGE@<hr>
  </body>
</html>
)";

class ErrorPageTest : public ::testing::Test {
 protected:
  // The globals are copied when the fixture is built and put back in the destructor, so one test's
  // values do not reach the next.
  ErrorPageTest() : saved_name_(SQLname), saved_script_(SQLbun) {}
  ~ErrorPageTest() override {
    SQLname = saved_name_;
    SQLbun = saved_script_;
  }

  static std::string Page(const std::string& name, const std::string& script,
                          const std::string& message) {
    std::string page = ReplaceAll(kErrorPage, "@NAME@", name);
    page = ReplaceAll(page, "@SCRIPT@", script);
    return ReplaceAll(page, "@MESSAGE@", message);
  }

  static std::string Sent(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: text/html\r\n\r\n" + body;
  }

  std::string saved_name_;
  std::string saved_script_;
};

// Code 401 gives way to 200, and the earlier line stays ahead of the page. Each LF in the script,
// and the ＃##＃ marker, becomes <br>, while handled stays false.
TEST_F(ErrorPageTest, ShowsNameScriptAndMessageAndGoesOutWith200) {
  SQLname = "商品一覧";
  SQLbun = "--始め＃##＃select 1\nselect 2\n";
  testing::Wire wire;
  Response response(wire.Sink());
  response.Code = 401;
  response.AddLine("earlier");
  bool handled = false;
  MyShowRequestException(response, Failure("TSQLite3Connection : no such table: x"), handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(response.ContentSent());
  EXPECT_EQ(wire.bytes, Sent("earlier\n" + Page("商品一覧", "--始め<br>select 1<br>select 2<br>",
                                                "TSQLite3Connection : no such table: x")));
}

TEST_F(ErrorPageTest, EmptyNameAndScriptLeaveTheirPlacesEmpty) {
  SQLname = "";
  SQLbun = "";
  testing::Wire wire;
  Response response(wire.Sink());
  bool handled = false;
  MyShowRequestException(response, Failure("boom"), handled);
  EXPECT_EQ(wire.bytes, Sent(Page("", "", "boom")));
}

// What an earlier request left (possibly another user's definition and whole
// script) is forgotten when the next request begins.
TEST_F(ErrorPageTest, EarlierRequestsDefinitionIsNotShown) {
  SQLname = "給与計算";
  SQLbun = "UPDATE 給与 SET 額 = 0\n";
  // After ForgetLatestDefinition, the page shows an empty name and script whatever the globals
  // held.
  ForgetLatestDefinition();
  testing::Wire wire;
  Response response(wire.Sink());
  bool handled = false;
  MyShowRequestException(response, Failure("TSQLite3Connection : database is locked"), handled);
  EXPECT_EQ(wire.bytes, Sent(Page("", "", "TSQLite3Connection : database is locked")));
}

// A message can quote the request (SQLite repeats the faulty part of a
// statement): markup in it must reach the browser as text.
TEST_F(ErrorPageTest, EscapesNameScriptAndMessage) {
  // '<', '>', '&' and '"' are escaped in all three places. The <br> standing for a line end stays
  // markup.
  SQLname = "<b>&\"";
  SQLbun = "select '<script>alert(1)</script>'\n";
  testing::Wire wire;
  Response response(wire.Sink());
  bool handled = false;
  MyShowRequestException(
      response, Failure("TSQLite3Connection : near \"<img src=x onerror=alert(1)>\": syntax error"),
      handled);
  EXPECT_EQ(wire.bytes,
            Sent(Page("&lt;b&gt;&amp;&quot;", "select '&lt;script&gt;alert(1)&lt;/script&gt;'<br>",
                      "TSQLite3Connection : near &quot;&lt;img src=x onerror=alert(1)&gt;&quot;: "
                      "syntax error")));
}

// Once the page has gone out, a second SendContent throws a Failure.
TEST_F(ErrorPageTest, SecondSendAfterThePageFails) {
  testing::Wire wire;
  Response response(wire.Sink());
  bool handled = false;
  MyShowRequestException(response, Failure("boom"), handled);
  EXPECT_THROW(response.SendContent(), Failure);
}

}  // namespace
}  // namespace tavimo
