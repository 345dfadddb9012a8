/*
 * Tests the Basic access checks. GetBasicAuth splits an Authorization header into user and
 * password. BasicAuthorization matches those against the 利用者情報 table and answers the user's group
 * or "null". BasicAuthorizationView sends the 401 challenge, and GetPassword deciphers the first
 * administrator's password. The fixture pairs an Installation, which holds the database, with
 * FakeNetworkTools, whose `runs` count shows how often the network tools that build the machine
 * phrase were asked. An empty or missing phrase admits nobody.
 */
#include "server/access/basic_auth.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/files.h"
#include "server/access/base64.h"
#include "server/access_fixture.h"

namespace tavimo {
namespace {

using testing::BasicCredentials;

// "Basic" must match in case, and the sixth character is skipped whatever it is. The rest is
// decoded leniently. The first colon splits it, and with no colon the whole text is the password.
TEST(GetBasicAuthTest, SplitsTheCredentials) {
  const struct {
    std::string authorization;
    const char* user;
    const char* password;
  } cases[] = {
      {BasicCredentials("alice", "pw"), "alice", "pw"},
      {"Basic\t" + EncodeStringBase64("alice:pw"), "alice", "pw"},  // any sixth character
      {"BasicXYWxpY2U6cHc=", "alice", "pw"},
      {BasicCredentials("a", "b:c"), "a", "b:c"},  // further colons belong to the password
      {"Basic " + EncodeStringBase64("whole"), "", "whole"},
      {BasicCredentials("", ""), "", ""},
      {"Basic YWI6Yw", "ab", "c"},        // completion missing
      {"Basic YWI6\r\nYw==", "ab", "c"},  // line break inside
      {"basic " + EncodeStringBase64("alice:pw"), "", ""},
      {"BASIC " + EncodeStringBase64("alice:pw"), "", ""},
      {"Bearer YWxpY2U6cHc=", "", ""},
      {"Basic ", "", ""},
      {"Basic", "", ""},
      {"Basi", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    EXPECT_EQ(GetBasicAuth(c.authorization, "User"), c.user);
    EXPECT_EQ(GetBasicAuth(c.authorization, "Pass"), c.password);
  }
  // Only "Pass" exactly selects the password.
  EXPECT_EQ(GetBasicAuth(BasicCredentials("alice", "pw"), "pass"), "alice");
}

class BasicAuthorizationTest : public ::testing::Test {
 protected:
  std::string Authorize(const std::string& authorization) {
    return BasicAuthorization(authorization, tools_.Runner());
  }
  // The rows cover names that differ only in case, an empty name, and groups that are empty, NULL
  // and the text 'null'.
  void CreateUsers() {
    installation_.Execute({
        "CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)",
        "INSERT INTO 利用者情報 VALUES ('alice', '" + testing::kStoredPassword1234 + "', '営業')",
        "INSERT INTO 利用者情報 VALUES ('Alice', '" + testing::kStoredEmptyPassword + "', '経理')",
        "INSERT INTO 利用者情報 VALUES ('bob', '" + testing::kStoredPassword1234 + "', '')",
        "INSERT INTO 利用者情報 VALUES ('carol', '" + testing::kStoredPassword1234 + "', NULL)",
        "INSERT INTO 利用者情報 VALUES ('dave', '" + testing::kStoredPassword1234 + "', 'null')",
        "INSERT INTO 利用者情報 VALUES ('', '" + testing::kStoredPassword1234 + "', '名無し')",
    });
  }

  testing::Installation installation_;
  testing::FakeNetworkTools tools_;
};

// A header without the exact "Basic" prefix is refused before any tool runs or the database file
// is created.
TEST_F(BasicAuthorizationTest, WithoutBasicNeitherToolsRunNorDatabaseOpens) {
  for (const std::string& authorization :
       {std::string(), std::string("basic YWxpY2U6cHc="), std::string("Bearer x")}) {
    EXPECT_EQ(Authorize(authorization), "null");
  }
  EXPECT_EQ(tools_.runs, 0);
  EXPECT_FALSE(FileExists(installation_.Path("VADoda.db")));
}

TEST_F(BasicAuthorizationTest, AnswersTheGroupOfMatchingCredentials) {
  CreateUsers();
  const struct {
    std::string authorization;
    const char* group;
  } cases[] = {
      {BasicCredentials("alice", "password1234"), "営業"},
      {"Basic\t" + EncodeStringBase64("alice:password1234"), "営業"},
      {BasicCredentials("alice", "password1235"), "null"},
      {BasicCredentials("alice", ""), "null"},
      {BasicCredentials("Alice", "password1234"), "null"},  // another user
      {BasicCredentials("Alice", ""), "経理"},
      {BasicCredentials("nobody", "password1234"), "null"},
      {BasicCredentials("bob", "password1234"), ""},    // empty group is admitted
      {BasicCredentials("carol", "password1234"), ""},  // NULL reads as empty
      {BasicCredentials("dave", "password1234"), "null"},
      {"Basic " + EncodeStringBase64("password1234"), "名無し"},  // no colon: the empty name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authorization);
    EXPECT_EQ(Authorize(c.authorization), c.group);
  }
  // BasicAuthorization leaves the process-wide default library set to SQLiteCipher.
  EXPECT_EQ(SQLiteDefaultLibrary(), SQLiteCipher);
}

TEST_F(BasicAuthorizationTest, EachAuthenticationBuildsThePhraseAfresh) {
  CreateUsers();
  Authorize(BasicCredentials("alice", "password1234"));
  Authorize(BasicCredentials("alice", "password1234"));
  EXPECT_EQ(tools_.runs, 2);  // "eth0" answers the first attempt each time

  // Through one kept connection too, which sees the row as it now stands.
  ReusableConnection definitions;
  const std::string alice = BasicCredentials("alice", "password1234");
  EXPECT_EQ(BasicAuthorization(alice, definitions, tools_.Runner()), "営業");
  installation_.Execute({"UPDATE 利用者情報 SET 所属 = '経理' WHERE 名前 = 'alice'"});
  EXPECT_EQ(BasicAuthorization(alice, definitions, tools_.Runner()), "経理");
  // Two more runs, one for each call through the kept connection.
  EXPECT_EQ(tools_.runs, 4);
}

// Without interfaces all four tool attempts run, and even correct credentials are refused.
TEST_F(BasicAuthorizationTest, WithoutNetworkInterfacesNobodyIsAdmitted) {
  CreateUsers();
  tools_.has_interfaces = false;
  EXPECT_EQ(Authorize(BasicCredentials("alice", "password1234")), "null");
  EXPECT_EQ(tools_.runs, 4);
}

// An empty header answers "null" without touching the table. Basic credentials reach the query,
// whose SQLite error is raised as a Failure.
TEST_F(BasicAuthorizationTest, MissingUserTableRaisesOnlyForBasicCredentials) {
  installation_.Execute({"CREATE TABLE other(x)"});
  EXPECT_EQ(Authorize(""), "null");
  try {
    Authorize(BasicCredentials("alice", "password1234"));
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "TSQLite3Connection : no such table: 利用者情報");
  }
}

// Calling the view twice still writes each header once. The status line reads 401 Unauthorized
// while the Status header reads 401 OK.
TEST(BasicAuthorizationViewTest, ChallengeOnTheWire) {
  testing::Wire wire;
  Response response(wire.Sink());
  BasicAuthorizationView(response);
  BasicAuthorizationView(response);  // each header still once
  response.SendContent();
  EXPECT_EQ(wire.bytes,
            "HTTP/1.1 401 Unauthorized\r\n"
            "Status: 401 OK\r\n"
            "Content-Type: text/html\r\n"
            "WWW-Authenticate: Basic realm=\"SECRET AREA\"\r\n"
            "Connection: close\r\n"
            "\r\n");
}

// Reuses the fixture only for installation_ and tools_.
class GetPasswordTest : public BasicAuthorizationTest {};

TEST_F(GetPasswordTest, DeciphersTheFirstAdministrator) {
  installation_.Execute({
      "CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)",
      "INSERT INTO 利用者情報 VALUES ('user', '" + testing::kStoredEmptyPassword + "', '営業')",
      "INSERT INTO 利用者情報 VALUES ('zadmin', 'KbpNLOjt\r\nXmRoAxXbjAxQAw==', 'Web管理者')",
      "INSERT INTO 利用者情報 VALUES ('admin', '" + testing::kStoredEmptyPassword +
          "', 'Web管理者')",
  });
  // Set to another value so that the check below shows GetPassword sets SQLiteCipher itself.
  SQLiteDefaultLibrary() = "elsewhere";
  // The lower row id wins; the stored value's line break is read past.
  EXPECT_EQ(GetPassword(tools_.Runner()), "password1234");
  EXPECT_EQ(SQLiteDefaultLibrary(), SQLiteCipher);
  tools_.has_interfaces = false;
  // Without interfaces the password cannot be deciphered and "Error" is answered.
  EXPECT_EQ(GetPassword(tools_.Runner()), "Error");
}

// With no Web管理者 row the answer is empty and no tool runs, so the phrase is only built when an
// administrator exists.
TEST_F(GetPasswordTest, WithoutAdministratorIsEmptyAndRunsNoTool) {
  installation_.Execute({
      "CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)",
      "INSERT INTO 利用者情報 VALUES ('user', '" + testing::kStoredPassword1234 + "', '営業')",
  });
  EXPECT_EQ(GetPassword(tools_.Runner()), "");
  EXPECT_EQ(tools_.runs, 0);
}

}  // namespace
}  // namespace tavimo
