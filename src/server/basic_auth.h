// The user table "利用者情報" and HTTP Basic authentication against it.
#pragma once

#include <string>

#include "server/http_response.h"

namespace tavimo {

// The user name ("User") or the password (any other `Kind`) of the Basic
// credentials in an Authorization header value.
std::string GetBasicAuth(const std::string& Authorization, const std::string& Kind);

// The user's group ("所属") when the credentials match a user, else "null".
// Raises database failures (missing library, no user table ...).
std::string BasicAuthorization(const std::string& Authorization);

// Makes the response the 401 challenge of realm "SECRET AREA".
void BasicAuthorizationView(Response& AResponse);

// The administrator's password in clear: the empty text without an
// administrator row, "Error" when it cannot be deciphered.
std::string GetPassword();

}  // namespace tavimo
