/*
 * Tests RegistrationPage, which sets up the administrator: a POST that carries a usable name
 * stores one row in 利用者情報 and answers 401, and later requests must sign in with those credentials
 * to get the start page. The fixture builds form submissions with the name and password in the
 * body fields and, when given, an Authorization header. Answer runs the page against fake network
 * tools and returns the exact bytes put on the wire. Installation gives the test folder and reads
 * rows back. The tests check that bad input, a foreign origin or a failure stores nothing, and
 * that once a row exists no further row is stored.
 */
#include "server/pages/registration.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "server/access_fixture.h"

namespace tavimo {
namespace {

using testing::BasicCredentials;

// The sixteen lines of the form, each followed by LF.
const char kFormPage[] = R"(<!doctype html>
<html lang="ja">
  <head>
    <meta charset="UTF-8">
    <title>初期設定画面</title>
  </head>
  <body>
<form action="@TARGET@" method="POST">
Webシステム管理者のお名前とパスワードを入力してください♪</label><br>
<label for="管理者名">管理者名:</label><input type="text" name="管理者名" id="管理者名" /><br>
<label for="パスワード">パスワード:</label><input type="password" name="パスワード" /><br>
<input type="submit" value="登録" /><br>
</form>
なお，管理者名とパスワードは変更できません。<br>また，パスワードはデータベースの暗号化に利用します。<br>パスワードを忘れると，<br>「DB Browser for SQLite」でデータベースを開くことができません。<br>ご注意ください。
  </body>
</html>
)";

// Each test gets a fresh installation and fake tools, so VADoda.db is missing at the start of
// every test and tools_.runs starts at zero.
class RegistrationTest : public ::testing::Test {
 protected:
  // A submission of the registration form, with credentials when given.
  Request Submission(const std::string& user, const std::string& password,
                     const std::string& authorization = "") {
    Request request;
    request.Method = "POST";
    request.URL = "/";
    request.Path = "/";
    // The page reads these body fields, not query fields: a GET whose query holds 管理者名 is still
    // answered with the form.
    request.ContentFields.SetValue("管理者名", user);
    request.ContentFields.SetValue("パスワード", password);
    // With no authorization, no header is added, which is the first submission of an installation
    // that has no administrator yet.
    if (!authorization.empty()) request.Headers.emplace_back("Authorization", authorization);
    return request;
  }

  // Answers the request; the response as it would go on the wire.
  std::string Answer(Request& request) {
    testing::Wire wire;
    Response response(wire.Sink());
    // The fake tools' runner lets a test count runs and make enciphering fail through
    // has_interfaces.
    RegistrationPage(request, response, tools_.Runner());
    // SendContent writes the status, headers and body the page set into the wire, so the whole
    // answer can be compared byte for byte with kChallenge or OkPage.
    response.SendContent();
    return wire.bytes;
  }

  std::vector<std::string> Users() {
    // ORDER BY rowid gives rows in insertion order. As the expected values show, each row comes
    // back with its columns joined by '|'.
    return installation_.Rows("SELECT * FROM 利用者情報 ORDER BY rowid");
  }

  void WriteStartPage() {
    // The text starts with a UTF-8 BOM and mixes CRLF, a lone CR and LF with no final line end.
    // The page answers it as "<html>\n<body>\nはじめに\n</html>\n", so the BOM is dropped, each line
    // end becomes LF and a last LF is added.
    WriteFile(installation_.Path("menu/index.html"),
              "\xEF\xBB\xBF<html>\r\n<body>\rはじめに\n</html>");
  }

  testing::Installation installation_;
  testing::FakeNetworkTools tools_;
};

// The 401 answer has no Content-Length and no body and closes the connection. Both the registering
// submission and any submission with missing or wrong credentials get it.
constexpr std::string_view kChallenge =
    "HTTP/1.1 401 Unauthorized\r\nStatus: 401 OK\r\nContent-Type: text/html\r\n"
    "WWW-Authenticate: Basic realm=\"SECRET AREA\"\r\nConnection: close\r\n\r\n";

std::string OkPage(const std::string& body) {
  // Content-Length is body.size(), the count of UTF-8 bytes, not of characters.
  return "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: text/html\r\n\r\n" + body;
}

// The form must post back to the request's own URL, HTML-escaped, and a submission with an empty
// name must store nothing and run no tool.
TEST_F(RegistrationTest, WithoutBodyNameAnswersTheFormPostingBackToTheTarget) {
  Request get;
  get.Method = "GET";
  get.URL = "/x/y?%E7%AE%A1=1&a=\"b\"><script>'";
  get.QueryFields.SetValue("管理者名", "admin");  // query fields do not count
  // Traced: '&' becomes "&amp;", '"' becomes "&quot;", '>' becomes "&gt;" and '<' becomes "&lt;",
  // while '\'' and the percent escapes stay as they are.
  EXPECT_EQ(Answer(get),
            OkPage(ReplaceAll(kFormPage, "@TARGET@",
                              "/x/y?%E7%AE%A1=1&amp;a=&quot;b&quot;&gt;&lt;script&gt;'")));

  // An empty name with a password is still treated like no submission, so the form comes back with
  // target "/".
  Request empty_name = Submission("", "password1234");
  EXPECT_EQ(Answer(empty_name), OkPage(ReplaceAll(kFormPage, "@TARGET@", "/")));
  EXPECT_FALSE(FileExists(installation_.Path("VADoda.db")));
  EXPECT_EQ(tools_.runs, 0);
}

TEST_F(RegistrationTest, NameHoldingAColonAnswersTheFormAndStoresNothing) {
  // Basic credentials split at the first colon, so such a name could never sign in.
  for (const char* name : {"山田:総務", ":", "admin:", ":admin"}) {
    // Matching Basic credentials are sent as well, so the form comes back because of the colon in
    // the name and not because credentials are missing.
    Request submission = Submission(name, "password1234", BasicCredentials(name, "password1234"));
    EXPECT_EQ(Answer(submission), OkPage(ReplaceAll(kFormPage, "@TARGET@", "/"))) << name;
    EXPECT_FALSE(FileExists(installation_.Path("VADoda.db"))) << name;
  }
  EXPECT_EQ(tools_.runs, 0);

  // A usable name afterwards is stored as the administrator.
  Request usable = Submission("山田", "password1234");
  // The rejected names left no database behind, so the first usable name still registers.
  EXPECT_EQ(Answer(usable), kChallenge);
  EXPECT_EQ(Users(),
            std::vector<std::string>{"山田|" + testing::kStoredPassword1234 + "|Web管理者"});
}

// An Origin whose host differs from Host gets a 403 before anything is stored or run. A matching
// Origin goes through.
TEST_F(RegistrationTest, SubmissionFromAPageOfAnotherOriginStoresNothing) {
  Request foreign = Submission("山田", "password1234");
  foreign.Headers.emplace_back("Host", "localhost:8080");
  foreign.Headers.emplace_back("Origin", "http://elsewhere.example");
  EXPECT_TRUE(Answer(foreign).starts_with("HTTP/1.1 403 Forbidden\r\n"));
  EXPECT_FALSE(FileExists(installation_.Path("VADoda.db")));
  EXPECT_EQ(tools_.runs, 0);

  // The same form from the installation's own page registers.
  Request own = Submission("山田", "password1234");
  own.Headers.emplace_back("Host", "localhost:8080");
  own.Headers.emplace_back("Origin", "http://localhost:8080");
  EXPECT_EQ(Answer(own), kChallenge);
  EXPECT_EQ(Users().size(), 1u);
}

// The whole sign-up sequence: register, get challenged, send wrong credentials, then send the
// right ones.
TEST_F(RegistrationTest, TwoSubmissionsRegisterAndShowTheStartPage) {
  WriteStartPage();
  Request first = Submission("admin", "password1234");
  // The challenge after storing makes the client sign in with the new credentials before the start
  // page is shown.
  EXPECT_EQ(Answer(first), kChallenge);
  EXPECT_EQ(Users(),
            std::vector<std::string>{"admin|" + testing::kStoredPassword1234 + "|Web管理者"});

  Request wrong = Submission("admin", "password1234", BasicCredentials("admin", "password"));
  // A wrong password for a stored name is challenged again, and no second row is added.
  EXPECT_EQ(Answer(wrong), kChallenge);

  Request second = Submission("admin", "password1234", BasicCredentials("admin", "password1234"));
  // The stored name and password now authenticate, and the start page is answered with the line
  // ends traced at WriteStartPage.
  EXPECT_EQ(Answer(second), OkPage("<html>\n<body>\nはじめに\n</html>\n"));
  EXPECT_EQ(Users().size(), 1u);
}

// VADoda.db starts as a copy of VADoda_Init.db, with 利用者情報 added to it. Changes made to the
// template later never reach an existing database.
TEST_F(RegistrationTest, TemplateIsCopiedOnlyWhileTheDatabaseIsMissing) {
  WriteStartPage();
  installation_.Open("VADoda_Init.db")->ExecuteDirect("CREATE TABLE SQL(名称)");
  Request first = Submission("admin", "password1234");
  Answer(first);
  EXPECT_EQ(installation_.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"SQL", "利用者情報"}));

  // The template changes after VADoda.db exists, so the second request must not copy it again.
  installation_.Open("VADoda_Init.db")->ExecuteDirect("CREATE TABLE HTML(名称)");
  Request second = Submission("admin", "password1234", BasicCredentials("admin", "password1234"));
  Answer(second);
  EXPECT_TRUE(installation_.Rows("SELECT name FROM sqlite_master WHERE name = 'HTML'").empty());
  EXPECT_EQ(Users().size(), 1u);
}

// Once an administrator row exists, the body fields are ignored and only the Authorization header
// decides the answer.
TEST_F(RegistrationTest, AfterTheAdministratorNothingMoreIsStored) {
  WriteStartPage();
  Request first = Submission("admin", "password1234");
  Answer(first);
  // Another name only authenticates the credentials it carries.
  Request other = Submission("other", "", BasicCredentials("admin", "password1234"));
  EXPECT_EQ(Answer(other), OkPage("<html>\n<body>\nはじめに\n</html>\n"));
  Request other_alone = Submission("other", "");
  EXPECT_EQ(Answer(other_alone), kChallenge);
  EXPECT_EQ(Users(),
            std::vector<std::string>{"admin|" + testing::kStoredPassword1234 + "|Web管理者"});
}

// A 利用者情報 table that the template already fills keeps its row. The submitted name is not added and
// 'boss' is not replaced.
TEST_F(RegistrationTest, AdministratorFromTheTemplateIsKept) {
  installation_.Open("VADoda_Init.db")
      ->ExecuteDirect("CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)");
  installation_.Open("VADoda_Init.db")
      ->ExecuteDirect("INSERT INTO 利用者情報 VALUES ('boss', 'x', 'Web管理者')");
  Request first = Submission("admin", "password1234");
  EXPECT_EQ(Answer(first), kChallenge);
  EXPECT_EQ(Users(), std::vector<std::string>{"boss|x|Web管理者"});
}

TEST_F(RegistrationTest, EmptyPasswordIsStoredEnciphered) {
  // An empty name would give the form, but an empty password still registers.
  Request first = Submission("admin", "");
  Answer(first);
  EXPECT_EQ(Users(),
            std::vector<std::string>{"admin|" + testing::kStoredEmptyPassword + "|Web管理者"});
}

TEST_F(RegistrationTest, PasswordThatCannotBeEncipheredStoresNothing) {
  // With no interfaces the fake tools cannot give what enciphering needs, so storing fails and a
  // Failure reaches the caller.
  tools_.has_interfaces = false;
  Request first = Submission("admin", "password1234");
  try {
    Answer(first);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Enciphering the password failed, so nothing was stored.");
  }
  // The failure is raised before any row is written.
  EXPECT_TRUE(Users().empty());
}

// Registering does not need the start page. The first authenticated request that needs it raises a
// Failure naming the missing file's path and errno text, and the stored row stays.
TEST_F(RegistrationTest, MissingStartPageFailsAfterStoring) {
  Request first = Submission("admin", "password1234");
  EXPECT_EQ(Answer(first), kChallenge);
  Request second = Submission("admin", "password1234", BasicCredentials("admin", "password1234"));
  try {
    Answer(second);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "Unable to open file \"" +
                                               installation_.Path("menu/index.html") +
                                               "\": " + std::strerror(ENOENT));
  }
  EXPECT_EQ(Users().size(), 1u);
}

}  // namespace
}  // namespace tavimo
