// "/upload": stores one uploaded file under "images" and sends it back.
#pragma once

#include <string>
#include <string_view>

#include "server/access/machine_phrase.h"
#include "server/http/http_request.h"
#include "server/http/http_response.h"

namespace tavimo {

// A request with a body from a page of another origin is refused first
// (RefuseCrossOrigin), before the credentials are looked at.
// Any user that BasicAuthorization admits may upload; others get the
// challenge. Without an uploaded file: the upload form, posting back to the
// request target. With one: the request's first uploaded file is stored as
// Folder + "images/" + its name's last component, taking the place of a file
// of that name only once complete (UploadedFile::StoreAs), and the stored
// file is sent back from disk as a download.
// Raises for a stored name that is empty, "." or "..", for a client file name
// holding a control character, and "Unable to create
// file ..." / "Unable to open file ..." when the file cannot be written or
// read back.
void Upload(Request& ARequest, Response& AResponse);

// Upload with `run` standing in for the network tools of the machine phrase.
void UploadPage(Request& ARequest, Response& AResponse, const PhraseCommandRunner& run);

// The client file name reduced to the text after its last "/".
std::string_view StoredFileName(std::string_view client_name);

}  // namespace tavimo
