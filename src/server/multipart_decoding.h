// Decoding of "multipart/form-data" bodies into form fields and uploaded
// files. The body is scanned where it lies (memory or temporary file); only
// part headers and plain field values are brought into memory, while the
// uploaded files keep referring to their byte ranges of the body.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_value_list.h"
#include "server/http_request.h"
#include "server/spooled_body.h"

namespace tavimo {

// Part headers beyond this many bytes are not looked at; a part without an
// empty line within them has no data.
constexpr size_t kMaxPartHeadBytes = 64 * 1024;

// Adds to `fields` one line per part and to `files` one entry per part that
// carries a file, the parts taken from the last one in the body to the first.
// The boundary is the text of `content_type` after its first "=" (quotes
// around it dropped). A body without the closing delimiter, or a content
// type without "=", adds nothing. Raises Failure only when the spooled body
// cannot be read.
void DecodeMultipart(std::string_view content_type, const std::shared_ptr<const SpooledBody>& body,
                     NameValueList& fields, std::vector<UploadedFile>& files);

// The text that begins every delimiter line of a body with this content
// type: "--" and the boundary; empty when the type has no "=".
std::string PartDelimiter(std::string_view content_type);

// The words of one part header line: split at ":", ";" and "=" outside
// double quotation marks, blanks outside them dropped, the marks removed.
std::vector<std::string> PartHeaderWords(std::string_view line);

}  // namespace tavimo
