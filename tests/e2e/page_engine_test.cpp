// The main road of the real binary: authentication, the menu page, displays
// in their four output modes, submissions, the error page and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "e2e/site_fixture.h"
#include "server/access/address_list.h"

namespace tavimo::testing {
namespace {

// Two products, A1 and A2; コード is the primary key, so the rollback test can fail its second record
// by reusing A1.
constexpr const char* kProducts = R"(CREATE TABLE 商品(コード PRIMARY KEY, 品名, 単価);
INSERT INTO 商品 VALUES('A1', 'りんご', 120);
INSERT INTO 商品 VALUES('A2', 'ぶどう', 2.5);
)";
// 「検索」 is filled from the request's 検索 parameter; without it the pattern is '%%' and both rows
// match, while 検索=ご leaves only りんご.
constexpr const char* kListScript =
    "SELECT コード, 品名 FROM 商品\nWHERE 品名 LIKE '%「検索」%' ORDER BY コード;";

class PageEngine : public Site {
 protected:
  // Databases, templates and definitions must all be in place before Start, since the server reads
  // them as it serves; a skipped base fixture stops here.
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("sample.db"), kProducts);
    // The display test expects ＠SQL＠, ＠HTML＠ and ＠Port＠ to become the definition name, the
    // template name and the server's port, and 『今日』 today's date as YYYY-MM-DD.
    AddTemplate("一覧表", "<table>[＠データ＠]</table>\n＠SQL＠|＠HTML＠|＠Port＠|『今日』");
    // Serves as the unknown page; the tests expect only the first ＠SQL＠ to be replaced by the
    // requested name, and the second to stay literal.
    AddTemplate("SQL不明", "<p>＠SQL＠ ＠SQL＠</p>");
    AddDefinition("商品一覧", "", "./sample.db", "", "", kListScript);
    AddDefinition("商品JSON", "営業,総務", "./sample.db", "", "", kListScript);
    // The logged-in user belongs to 営業 (see the log lines below), and the unknown-page test
    // expects this definition to be refused just like a missing one.
    AddDefinition("管理", "Web管理者", "./sample.db", "", "", kListScript);
    AddDefinition("商品登録", "", "./sample.db", "",
                  "INSERT INTO 商品(コード, 品名) VALUES('「コード」', '「品名」');",
                  "SELECT コード, 品名 FROM 商品 ORDER BY コード;");
    // Names a table that does not exist, so any display of it runs into an SQLite error.
    AddDefinition("壊れた", "", "./sample.db", "", "", "SELECT * FROM 無い表;");
    Start();
  }
};

TEST_F(PageEngine, RequestsWithoutMatchingCredentialsGetTheChallenge) {
  // Four ways to fail: no header, a wrong password, an unknown user and a scheme other than Basic.
  for (const std::string& authorization :
       {std::string(), BasicCredentials(kUser, "wrong"), BasicCredentials("nobody", kPassword),
        std::string("Bearer x")}) {
    RawResponse response =
        ParseResponse(server_->Send(GetRequest("/?SQL=商品一覧", authorization)));
    EXPECT_EQ(response.status, 401) << authorization;
    // The head must also carry the CGI-style "Status: 401 OK" line, in addition to the status line
    // itself.
    EXPECT_NE(response.head.find("\r\nStatus: 401 OK\r\n"), std::string::npos);
    EXPECT_NE(response.head.find("\r\nWWW-Authenticate: Basic realm=\"SECRET AREA\"\r\n"),
              std::string::npos);
    EXPECT_EQ(response.body, "");
  }
  // Refusal happens before anything is logged, so the log file stays empty.
  EXPECT_EQ(ReadFile("log.txt"), "") << "a refused request is not logged";
}

TEST_F(PageEngine, MenuPageShowsTheGroupsMenuAndTheLocalClientsAddressList) {
  // The rows are inserted out of order and include a 総務 row; the expected page lists only 営業 rows,
  // sorted by 親, under a header row.
  ExecScript(
      Db(),
      R"(INSERT INTO HTML VALUES('メニュー', '<p>＠所属＠</p><script>var m=[＠メニュー＠];</script>');
INSERT INTO メニュー VALUES('営業', 2, 1, 1, '登録');
INSERT INTO メニュー VALUES('営業', 1, 1, 1, '一覧');
INSERT INTO メニュー VALUES('総務', 1, 1, 1, '秘密');
)");
  RawResponse response = Get("/");
  EXPECT_EQ(response.status, 200);
  std::string expected = "<p>営業(" + GetIpAddrList() +
                         ")</p><script>var m=[[\"所属\",\"親\",\"子\",\"孫\",\"名称\"],"
                         "[\"営業\",\"1\",\"1\",\"1\",\"一覧\"],"
                         "[\"営業\",\"2\",\"1\",\"1\",\"登録\"]];</script>\n";
  EXPECT_EQ(response.body, expected);
}

TEST_F(PageEngine, DisplayFillsTheTemplateInEachOutputMode) {
  RawResponse html = Get("/?SQL=" + Encode("商品一覧") + "&" + Encode("検索") + "=" + Encode("ご"));
  EXPECT_EQ(html.status, 200);
  EXPECT_NE(html.head.find("Content-Type: text/html"), std::string::npos);
  // The greedy match removes everything up to the last '|', which leaves only the date and its
  // newline.
  std::string today = std::regex_replace(html.body, std::regex(R"(^[\s\S]*\|)"), "");
  EXPECT_TRUE(std::regex_match(today, std::regex(R"(\d{4}-\d{2}-\d{2}\n)"))) << html.body;
  // Everything up to and including the last '|' is fixed: 検索=ご keeps only A1, and the page is
  // followed by the definition name, the template name and the port.
  EXPECT_EQ(html.body.substr(0, html.body.rfind('|') + 1),
            "<table>[[\"コード\",\"品名\"],[\"A1\",\"りんご\"]]</table>\n商品一覧|一覧表|" +
                std::to_string(server_->port()) + "|");

  RawResponse json = Get("/?SQL=" + Encode("商品JSON"));
  // This definition's rows come out as objects keyed by column name instead of arrays with a
  // header row.
  EXPECT_NE(json.body.find("<table>[{\"コード\":\"A1\",\"品名\":\"りんご\"},"
                           "{\"コード\":\"A2\",\"品名\":\"ぶどう\"}]</table>"),
            std::string::npos)
      << json.body;

  // With HTML=qx7 the same rows come out as comma-separated quoted lines, still inside 一覧表's
  // <table>.
  RawResponse csv = Get("/?SQL=" + Encode("商品一覧") + "&HTML=qx7");
  EXPECT_EQ(csv.body.substr(0, csv.body.find("</table>")),
            "<table>[\"コード\",\"品名\"\n\"A1\",\"りんご\"\n\"A2\",\"ぶどう\"]")
      << csv.body;
}

TEST_F(PageEngine, RefusedOrMissingDefinitionsGetTheUnknownPage) {
  for (const char* name : {"管理", "無い定義"}) {
    RawResponse response = Get("/?SQL=" + Encode(name));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, std::string("<p>") + name + " ＠SQL＠</p>\n") << name;
  }
  // Only the START lines: the unknown page has no END line.
  std::string log = ReadFile("log.txt");
  // One START line per request and no END line, so the log holds exactly two lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_EQ(log.find("==== END ===="), std::string::npos);
}

TEST_F(PageEngine, NumberedRecordsAreStoredTogetherAndLogged) {
  // Each 行番号:n field starts record n, and コード:n and 品名:n fill its placeholders; O'Brien's quote
  // must come back unchanged in the response.
  std::string body = "SQL=" + Encode("商品登録") + "&" + Encode("行番号:1") + "=&" +
                     Encode("コード:1") + "=B1&" + Encode("品名:1") + "=" + Encode("みかん") + "&" +
                     Encode("行番号:2") + "=&" + Encode("コード:2") + "=B2&" + Encode("品名:2") +
                     "=" + Encode("O'Brien");
  RawResponse response = Post("/", body);
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("[\"B1\",\"みかん\"],[\"B2\",\"O'Brien\"]"), std::string::npos)
      << response.body;

  std::string log = ReadFile("log.txt");
  // One START line naming the definition, one END line naming the template, then an empty line
  // that ends the entry.
  std::regex lines(
      R"(----START---- \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}ms IPAddress:127\.0\.0\.1 User:tanaka\(営業\) SQL:商品登録
==== END ==== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}ms IPAddress:127\.0\.0\.1 User:tanaka\(営業\) HTML:一覧表

)");
  EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

TEST_F(PageEngine, AFailedRecordRollsBackTheWholeSubmissionAndShowsTheErrorPage) {
  // The second record repeats an existing key.
  std::string body = "SQL=" + Encode("商品登録") + "&" + Encode("行番号:1") + "=&" +
                     Encode("コード:1") + "=C1&" + Encode("行番号:2") + "=&" + Encode("コード:2") +
                     "=A1";
  // Both records run in one transaction: C1 is inserted first, then A1 collides with the seeded
  // row.
  RawResponse response = Post("/", body);
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("<title>SQLite実行エラー</title>"), std::string::npos);
  EXPECT_NE(response.body.find("    SQL名：商品登録<br>"), std::string::npos) << response.body;
  EXPECT_NE(response.body.find("UNIQUE constraint failed"), std::string::npos);

  RawResponse list = Get("/?SQL=" + Encode("商品一覧"));
  // The absence of C1 shows that the first record was undone as well.
  EXPECT_EQ(list.body.find("C1"), std::string::npos) << "the first record was rolled back";
  EXPECT_NE(list.body.find("A1"), std::string::npos);
}

TEST_F(PageEngine, ErrorPageEscapesWhatTheRequestPutIntoTheMessage) {
  RawResponse response = Get("/?SQL=" + Encode("壊れた"));
  EXPECT_NE(response.body.find("    SQL文：SELECT * FROM 無い表;<br> <br>"), std::string::npos)
      << response.body;
  EXPECT_NE(response.body.find("エラー内容：<hr>TSQLite3Connection : no such table: 無い表<hr>"),
            std::string::npos)
      << response.body;

  AddDefinition("注入", "", "./sample.db", "", "", "SELECT * FROM [「x」];");
  // The request value becomes the table name in the SQLite message, so the page must show it
  // HTML-escaped and never as a raw tag.
  RawResponse injected = Get("/?SQL=" + Encode("注入") + "&x=" + Encode("<script>"));
  EXPECT_EQ(injected.body.find("<script>"), std::string::npos) << injected.body;
  EXPECT_NE(injected.body.find("no such table: &lt;script&gt;"), std::string::npos);
}

TEST_F(PageEngine, UploadedFileIsStoredAndServedWithoutCredentials) {
  const std::string boundary = "XyZ";
  // Passing the length keeps the NUL byte, so all 13 bytes are sent, including the CRLF inside the
  // file.
  const std::string content = std::string("PNG\0\r\n bytes", 13);
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"input\"; "
      "filename=\"C:/photos/写真.png\"\r\nContent-Type: image/png\r\n\r\n" +
      content + "\r\n--XyZ--\r\n";
  std::string request = "POST /upload HTTP/1.1\r\nAuthorization: " + Auth() +
                        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  RawResponse upload = ParseResponse(server_->Send(request));
  EXPECT_EQ(upload.status, 200);
  // The upload is echoed back as an attachment named after the client path's last segment, with
  // the C:/photos/ folders dropped.
  EXPECT_NE(upload.head.find("Content-Length: 13\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=写真.png"),
            std::string::npos)
      << upload.head;
  EXPECT_EQ(upload.body, content);

  // Neither the capitalized IMAGES prefix nor the missing Authorization header prevents the fetch.
  RawResponse fetched = ParseResponse(server_->Send(GetRequest("/IMAGES/写真.png")));
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, content);
  // A path that climbs out of images/ to the server's own database is refused with 403.
  EXPECT_EQ(ParseResponse(server_->Send(GetRequest("/images/../VADoda.db"))).status, 403);
}

// Registration on a fresh installation, then the full service after a restart.
TEST(FirstRun, RegistrationCreatesTheAdministratorAndTheNextStartServes) {
  if (GeneratePhrase().empty()) GTEST_SKIP() << "no eth0/wlan0 hardware address on this machine";
  TempFolder folder;
  // A BOM and a CRLF go into the menu page; the expected body shows the BOM dropped, the CRLF
  // turned into \n and a final \n added.
  std::filesystem::create_directories(folder.path() + "menu");
  { std::ofstream(folder.path() + "menu/index.html") << "\xEF\xBB\xBFようこそ\r\n次へ"; }
  auto server = std::make_unique<TestServer>(folder.path());
  ASSERT_TRUE(server->Start());
  std::string form = Encode("管理者名") + "=admin&" + Encode("パスワード") + "=secret";
  std::string admin = BasicCredentials("admin", "secret");

  // Even on a fresh installation, the registration form is refused unless the request carries the
  // credentials it registers.
  EXPECT_EQ(ParseResponse(server->Send(PostForm("/", form))).status, 401);
  RawResponse start = ParseResponse(server->Send(PostForm("/", form, admin)));
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(start.body, "ようこそ\n次へ\n");
  // Once registration is done, a different password for the same name is refused.
  EXPECT_EQ(ParseResponse(server->Send(PostForm("/", form, BasicCredentials("admin", "x")))).status,
            401);
  server->Stop();
  EXPECT_FALSE(server->SanitizerReported()) << server->Stderr();

  // A new process on the same folder must find the registered administrator and require
  // credentials from then on.
  server = std::make_unique<TestServer>(folder.path());
  ASSERT_TRUE(server->Start()) << server->Stderr();
  EXPECT_EQ(ParseResponse(server->Send(GetRequest("/", admin))).status, 200);
  EXPECT_EQ(ParseResponse(server->Send(GetRequest("/"))).status, 401);
  server->Stop();
  EXPECT_FALSE(server->SanitizerReported()) << server->Stderr();
}

}  // namespace
}  // namespace tavimo::testing
