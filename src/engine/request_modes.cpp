/*
 * Decides from a request's query and form fields how it is served. The "QX7" and TABSET rules
 * decide where the input definition comes from. A request counts as a submission when it has form
 * fields, falls under the "QX7" rule, or has an input definition. ChooseOutputMode tests its
 * keywords in a fixed order, so the earliest test that matches wins.
 */
#include "engine/request_modes.h"

#include "platform/text.h"

namespace tavimo {
namespace {

bool UpperContains(std::string_view value, std::string_view keyword) {
  return AsciiUpper(value).find(keyword) != std::string::npos;
}

}  // namespace

bool CopiesQueryToForm(const Request& request) {
  return AsciiUpper(request.QueryFields.Value("HTML")) == "QX7" && request.ContentFields.Empty();
}

bool IsTabsetMode(const Request& request) {
  return UpperContains(request.QueryFields.Value("SQL"), "TABSET");
}

std::string InputDefinition(const Request& request) {
  if (IsTabsetMode(request) || CopiesQueryToForm(request)) return request.QueryFields.Value("SQL");
  return request.ContentFields.Value("SQL");
}

bool IsSubmission(const Request& request) {
  return !request.ContentFields.Empty() || CopiesQueryToForm(request) ||
         !InputDefinition(request).empty();
}

OutputMode ChooseOutputMode(const Request& request) {
  std::string sql = request.QueryFields.Value("SQL");
  if (sql == "HTML編集") return OutputMode::kTemplateOnly;
  if (UpperContains(sql, "JSON")) return OutputMode::kJSON;
  // This is a containment test, while CopiesQueryToForm needs equality, so an HTML field of "xQX7"
  // gives CSV output without copying the query to the form.
  if (UpperContains(request.QueryFields.Value("HTML"), "QX7")) return OutputMode::kCSV;
  return OutputMode::kHTML;
}

bool IsLocalClient(std::string_view address) {
  return address == "127.0.0.1" || AsciiLower(address) == "localhost";
}

}  // namespace tavimo
