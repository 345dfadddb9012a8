// What one request leaves behind stays its own, through the real binary: a
// client whose credentials have not been verified sees nothing of the latest
// definition on the error page, and request text cannot write a log line of
// another request.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "e2e/site_fixture.h"

namespace tavimo::testing {
namespace {

constexpr const char* kSecretScript = "UPDATE 給与 SET 額 = 0;\nSELECT * FROM 無い表;";

class RequestIsolationE2E : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("pay.db"), "CREATE TABLE 給与(額);\n");
    AddTemplate("一覧表", "[＠データ＠]");
    AddDefinition("給与計算", "", "./pay.db", "", "", kSecretScript);
    Start();
  }

  // Another program's write transaction on "VADoda.db", which makes the
  // server's reading of the user table fail at once.
  std::unique_ptr<Connection> LockDefinitions() const {
    std::string saved = SQLiteDefaultLibrary();
    SQLiteDefaultLibrary() = PlainSQLiteLibrary();
    std::unique_ptr<Connection> holder = Connection::Open(Db());
    SQLiteDefaultLibrary() = saved;
    holder->ExecuteDirect("BEGIN EXCLUSIVE");
    return holder;
  }
};

TEST_F(RequestIsolationE2E, UnverifiedClientsGetTheErrorPageWithoutTheLatestDefinition) {
  RawResponse own = Get("/?SQL=" + Encode("給与計算"));
  ASSERT_TRUE(IsErrorPage(own)) << own.body;
  EXPECT_NE(own.body.find("    SQL名：給与計算<br>"), std::string::npos) << own.body;
  EXPECT_NE(own.body.find("UPDATE 給与 SET 額 = 0"), std::string::npos) << own.body;

  std::unique_ptr<Connection> holder = LockDefinitions();
  const std::string made_up = BasicCredentials("mallory", "guess");
  for (const std::string& request :
       {GetRequest("/?SQL=x", made_up), PostForm("/", "SQL=x", made_up),
        GetRequest("/upload", made_up), GetRequest("/?SQL=x", Auth())}) {
    RawResponse response = ParseResponse(server_->Send(request));
    ASSERT_TRUE(IsErrorPage(response)) << request << response.body;
    EXPECT_NE(response.body.find("database is locked"), std::string::npos) << response.body;
    EXPECT_NE(response.body.find("    SQL名：<br>\n    SQL文：<br>\n"), std::string::npos)
        << response.body;
    EXPECT_EQ(response.body.find("給与"), std::string::npos) << response.body;
  }
  holder.reset();

  // Verified credentials see the error page as before.
  RawResponse again = Get("/?SQL=" + Encode("給与計算"));
  EXPECT_NE(again.body.find("    SQL名：給与計算<br>"), std::string::npos) << again.body;
}

TEST_F(RequestIsolationE2E, RequestTextWritesOnlyItsOwnLogLines) {
  const std::string forged = "x\r\n----START---- 2024-01-01 00:00:00 000ms IPAddress:1.2.3.4";
  Get("/?SQL=" + Encode(forged) + "&HTML=" + Encode("t\n==== END ==== y"));
  Post("/", Form({{"SQL", "給与\ttab\x01"}}));

  std::string log = ReadFile("log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_NE(log.find(" User:tanaka(営業) SQL:x\\r\\n----START---- 2024-01-01 00:00:00 "
                     "000ms IPAddress:1.2.3.4\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" SQL:給与\\ttab\\x01\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavimo::testing
