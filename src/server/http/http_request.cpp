/*
 * Looks up headers with letter case ignored, scanning every header so that a name given twice
 * answers its last value.
 */
#include "server/http/http_request.h"

#include "platform/text.h"

namespace tavimo {

std::string Request::Header(std::string_view name) const {
  return FindHeader(name).value_or(std::string());
}

std::optional<std::string> Request::FindHeader(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [header_name, header_value] : Headers) {
    if (EqualsIgnoreCase(header_name, name)) value = header_value;
  }
  return value;
}

}  // namespace tavimo
