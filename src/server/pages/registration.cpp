#include "server/pages/registration.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "server/access/basic_auth.h"
#include "server/access/password_cipher.h"
#include "server/access/user_table.h"
#include "server/http/origin_check.h"
#include "server/http/page_head.h"
#include "server/process_state.h"

namespace tavimo {
namespace {

std::vector<std::string> FormPage(const std::string& target) {
  std::vector<std::string> page = PageHead("初期設定画面");
  page.insert(
      page.end(),
      {"<form action=\"" + EscapeHtml(target) + "\" method=\"POST\">",
       "Webシステム管理者のお名前とパスワードを入力してください♪</label><br>",
       "<label for=\"管理者名\">管理者名:</label><input type=\"text\" name=\"管理者名\" "
       "id=\"管理者名\" /><br>",
       "<label for=\"パスワード\">パスワード:</label><input type=\"password\" "
       "name=\"パスワード\" /><br>",
       "<input type=\"submit\" value=\"登録\" /><br>", "</form>",
       "なお，管理者名とパスワードは変更できません。<br>また，パスワードはデータベースの暗号化に"
       "利用します。<br>パスワードを忘れると，<br>「DB Browser for SQLite」でデータベースを開く"
       "ことができません。<br>ご注意ください。",
       "  </body>", "</html>"});
  return page;
}

// Statements whose failure leaves the registration without effect: the
// authentication that follows shows what became of it.
void IgnoringFailure(const std::function<void()>& statement) {
  try {
    statement();
  } catch (const Failure&) {
  }
}

void CopyTemplateWhileMissing() {
  if (FileExists(Folder + "VADoda.db") || !FileExists(Folder + "VADoda_Init.db")) return;
  // A failed copy goes unreported: the open that follows creates an empty
  // database instead.
  CopyFile(Folder + "VADoda_Init.db", Folder + "VADoda.db");
}

// A test that fails counts as present, so that nothing is stored then.
bool AdministratorPresent(Connection& connection) {
  try {
    return ReadAdministratorPassword(connection).has_value();
  } catch (const Failure&) {
    return true;
  }
}

void StoreAdministrator(Connection& connection, const std::string& user,
                        const std::string& enciphered) {
  connection.StartTransaction();
  IgnoringFailure([&] {
    std::unique_ptr<Statement> insert = connection.Prepare(
        "INSERT INTO 利用者情報 (名前, 暗号化パスワード, 所属) values "
        "(:名前,:暗号化パスワード,:所属)");
    insert->BindText(":名前", user);
    insert->BindText(":暗号化パスワード", EncodeStringBase64(enciphered));
    insert->BindText(":所属", kAdministratorGroup);
    insert->Execute();
  });
  connection.Commit();
}

void Register(const std::string& user, const std::string& password,
              const PhraseCommandRunner& run) {
  CopyTemplateWhileMissing();
  std::unique_ptr<Connection> connection = OpenDefinitionsDatabase();
  connection->StartTransaction();
  IgnoringFailure([&] { connection->ExecuteDirect(kCreateUserTable); });
  connection->Commit();
  if (AdministratorPresent(*connection)) return;
  std::string enciphered = EncryptString(password, GeneratePhrase(run));
  if (enciphered == kCipherError) {
    throw Failure("Enciphering the password failed, so nothing was stored.");
  }
  StoreAdministrator(*connection, user, enciphered);
}

// Basic credentials split at the first ":", so a name holding one could never
// sign in: it counts as no name, and nothing is stored for it.
std::string AdministratorName(const Request& ARequest) {
  std::string user = ARequest.ContentFields.Value("管理者名");
  return user.find(':') == std::string::npos ? user : std::string();
}

std::vector<std::string> StartPage() {
  std::string text = ReadFile(Folder + "menu/index.html");
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string_view body = text;
  if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  return SplitLines(body);
}

}  // namespace

void RegistrationPage(Request& ARequest, Response& AResponse, const PhraseCommandRunner& run) {
  // A page of another site must not choose the administrator of a fresh
  // installation that the operator's browser can reach.
  if (!ARequest.ContentFields.Empty() && RefuseCrossOrigin(ARequest, AResponse)) return;
  std::string user = AdministratorName(ARequest);
  if (user.empty()) {
    AResponse.SetLines(FormPage(ARequest.URL));
    return;
  }
  Register(user, ARequest.ContentFields.Value("パスワード"), run);
  if (BasicAuthorization(ARequest.Authorization(), run) == "null") {
    BasicAuthorizationView(AResponse);
    return;
  }
  AResponse.SetLines(StartPage());
}

void Init(Request& ARequest, Response& AResponse) {
  RegistrationPage(ARequest, AResponse, RunProgram);
}

}  // namespace tavimo
