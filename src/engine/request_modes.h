// The keyword tests that decide how a page-engine request is served. Upper-
// and lower-casing here touch the ASCII letters only.
#pragma once

#include <string>
#include <string_view>

#include "server/http/http_request.h"

namespace tavimo {

enum class OutputMode { kTemplateOnly, kJSON, kCSV, kHTML };

// The "QX7" rule: the query field "HTML" upper-cased equals "QX7" and the
// request has no form fields; such a GET is then served as a submission.
bool CopiesQueryToForm(const Request& request);

// The query field "SQL" upper-cased contains "TABSET".
bool IsTabsetMode(const Request& request);

// The definition whose input phase the request runs, empty when it runs
// none: in TABSET mode the query field "SQL", otherwise the form field "SQL"
// (the query's under the "QX7" rule). The same before and after the rule has
// copied the query to the form.
std::string InputDefinition(const Request& request);

// The request acts for the user as a form does, so a page of another site
// may not send it: it has form fields, the "QX7" rule serves it as a
// submission, or it runs an input phase (InputDefinition not empty).
bool IsSubmission(const Request& request);

// The first test that passes: query "SQL" equal to "HTML編集" (letter case
// counting), query "SQL" containing "JSON", query "HTML" containing "QX7",
// otherwise the bracketed lists.
OutputMode ChooseOutputMode(const Request& request);

// "127.0.0.1", or "localhost" in any letter case.
bool IsLocalClient(std::string_view address);

}  // namespace tavimo
