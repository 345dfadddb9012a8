/*
 * HTTP Basic authentication. The Authorization value is Base64-decoded into a user name and a
 * password, and the password is enciphered with the machine phrase. Its Base64 form is then
 * compared with the user's stored row, and the user's group is returned on a match. All
 * BasicAuthorization overloads meet in Verify. GetPassword runs the reverse path for the
 * administrator, deciphering the stored value with a freshly generated phrase.
 */
#include "server/access/basic_auth.h"

#include <nettle/memops.h>

#include "platform/process.h"
#include "server/access/password_cipher.h"
#include "server/access/user_table.h"

namespace tavimo {
namespace {

constexpr std::string_view kScheme = "Basic";
// The credentials follow the scheme and one separating character.
constexpr size_t kCredentialsStart = kScheme.size() + 1;
constexpr const char* kNotAuthenticated = "null";

bool IsBasic(const std::string& authorization) {
  // Comparing the five letters counts letter case and gives false for a shorter value.
  return authorization.compare(0, kScheme.size(), kScheme) == 0;
}

// Compares every byte whatever the first difference, so the time taken does
// not tell an attacker how much of a guessed value was right.
bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && memeql_sec(a.data(), b.data(), a.size()) != 0;
}

}  // namespace

std::string GetBasicAuth(const std::string& Authorization, const std::string& Kind) {
  // A value of six characters or fewer has no credentials after the separator.
  if (!IsBasic(Authorization) || Authorization.size() <= kCredentialsStart) return "";
  std::string credentials =
      DecodeStringBase64(std::string_view(Authorization).substr(kCredentialsStart));
  size_t colon = credentials.find(':');
  if (colon == std::string::npos) return Kind == "Pass" ? credentials : "";
  return Kind == "Pass" ? credentials.substr(colon + 1) : credentials.substr(0, colon);
}

namespace {

// The phrase's network tool has been started; the user's row is read while
// it runs.
std::string Verify(const std::string& Authorization, PhraseInProgress& phrase,
                   ReusableConnection& definitions) {
  // The row is read before phrase.Finish(), so the database read overlaps the running tool.
  std::optional<UserRow> row =
      ReadUser(DefinitionsConnection(definitions), GetBasicAuth(Authorization, "User"));
  std::string enciphered = EncryptString(GetBasicAuth(Authorization, "Pass"), phrase.Finish());
  if (!row || enciphered == kCipherError) return kNotAuthenticated;
  // The stored password is kept in Base64, so the fresh cipher text is encoded before the
  // comparison.
  if (!SameSecret(row->enciphered_password, EncodeStringBase64(enciphered))) {
    return kNotAuthenticated;
  }
  return row->group;
}

}  // namespace

std::string BasicAuthorization(const std::string& Authorization, ReusableConnection& definitions) {
  if (!IsBasic(Authorization)) return kNotAuthenticated;
  // The phrase is built only after the scheme check, so a value not beginning with "Basic" starts
  // no tool.
  PhraseInProgress phrase;
  return Verify(Authorization, phrase, definitions);
}

std::string BasicAuthorization(const std::string& Authorization, ReusableConnection& definitions,
                               const PhraseCommandRunner& run) {
  if (!IsBasic(Authorization)) return kNotAuthenticated;
  PhraseInProgress phrase(run);
  return Verify(Authorization, phrase, definitions);
}

std::string BasicAuthorization(const std::string& Authorization, const PhraseCommandRunner& run) {
  // A connection for this call alone, since the caller supplies none.
  ReusableConnection definitions;
  return BasicAuthorization(Authorization, definitions, run);
}

void BasicAuthorizationView(Response& AResponse) {
  AResponse.Code = 401;
  AResponse.SetCustomHeader("WWW-Authenticate", "Basic realm=\"SECRET AREA\"");
  AResponse.SetCustomHeader("Connection", "close");
}

std::string GetPassword(const PhraseCommandRunner& run) {
  std::unique_ptr<Connection> connection = OpenDefinitionsDatabase();
  std::optional<std::string> stored = ReadAdministratorPassword(*connection);
  if (!stored) return "";
  // The stored value is Base64 of the cipher text, so it is decoded first and then deciphered with
  // the phrase built now.
  return DecryptString(DecodeStringBase64(*stored), GeneratePhrase(run));
}

std::string GetPassword() { return GetPassword(RunProgram); }

}  // namespace tavimo
