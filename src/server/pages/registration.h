// The first-run registration page, the only route before "VADoda.db" exists.
#pragma once

#include "server/access/machine_phrase.h"
#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

// Without the body field "管理者名", or when it is empty or holds ":" (such
// a name could never sign in): the registration form, posting back to the
// request target. With it: creates "VADoda.db" (a copy of
// "VADoda_Init.db" while it is missing), the user table when missing, and the
// administrator row (group "Web管理者") while there is no administrator;
// then answers the challenge unless the request's credentials match a user,
// and the start page Folder + "menu/index.html" when they do.
// Raises when the password cannot be enciphered (nothing stored), when the
// database cannot be opened, and "Unable to open file ..." without a start
// page.
void Init(Request& ARequest, Response& AResponse);

// Init with `run` standing in for the network tools of the machine phrase.
void RegistrationPage(Request& ARequest, Response& AResponse, const PhraseCommandRunner& run);

}  // namespace tavimo
