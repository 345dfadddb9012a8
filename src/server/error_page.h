// The error page that ends a request whose handler failed.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "server/http_response.h"

namespace tavimo {

// The HTTP service's exception hook: appends the thirteen lines of the error
// page (the latest definition name SQLname, the script text SQLbun one
// statement per line, and the failure's message) after any lines the handler
// had added, sets 200 and sends the response. The name and the script lines
// stay empty unless CredentialsVerified. Leaves `Flag` (the "handled"
// flag) false. Raises the failure of the send when the client has gone.
void MyShowRequestException(Response& AResponse, const std::exception& E, bool& Flag);

// "&", "<", ">" and the double quote as their HTML entities. The name, the
// script and the message are escaped because a failure message can carry
// text of the request (SQLite quotes the faulty part of a statement) and the
// page goes back to whoever sent it.
std::string EscapeHtml(std::string_view text);

}  // namespace tavimo
