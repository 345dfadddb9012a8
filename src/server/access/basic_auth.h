// The user table "利用者情報" and HTTP Basic authentication against it.
// Nothing is kept between calls: every authentication builds the machine
// phrase afresh and reads "VADoda.db" once, through the request's connection
// or one of its own.
#pragma once

#include <string>

#include "platform/sqlite_connection.h"
#include "server/access/machine_phrase.h"
#include "server/http/http_response.h"

namespace tavimo {

// The user name ("User") or the password (exactly "Pass") of the Basic
// credentials in an Authorization header value: the text from its seventh
// character on (the sixth, a blank from browsers, is skipped whatever it is),
// Base64-decoded leniently and split at its first ":". Without ":" the user
// name is empty and the password the whole text. The empty text when the
// value does not begin with "Basic" (letter case counting).
std::string GetBasicAuth(const std::string& Authorization, const std::string& Kind);

// The user's group ("所属", empty for NULL) when the credentials match a
// user, else "null". A value not beginning with "Basic" gives "null" with no
// network tool run and no database opened. Raises database failures
// (library missing, no user table ...). The user's row is read through
// `definitions` while the network tool of the machine phrase runs; without
// it through a connection of its own. `run` stands in for the network tools.
std::string BasicAuthorization(const std::string& Authorization, ReusableConnection& definitions);
std::string BasicAuthorization(const std::string& Authorization, ReusableConnection& definitions,
                               const PhraseCommandRunner& run);
std::string BasicAuthorization(const std::string& Authorization, const PhraseCommandRunner& run);

// Makes the response the 401 challenge of realm "SECRET AREA": the headers
// "WWW-Authenticate" and "Connection: close", each set once, no body.
void BasicAuthorizationView(Response& AResponse);

// The administrator's password in clear: the empty text without an
// administrator row, "Error" when it cannot be deciphered. Raises database
// failures. Leaves SQLiteDefaultLibrary naming SQLiteCipher.
std::string GetPassword();
std::string GetPassword(const PhraseCommandRunner& run);

}  // namespace tavimo
