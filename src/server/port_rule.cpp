/*
 * Reads the listening port from the executable's own path.
 */
#include "server/port_rule.h"

#include "platform/text.h"

namespace tavimo {

int PortFromExecutablePath(std::string_view path) {
  constexpr int kDefaultPort = 80;
  size_t colon = path.find(':');
  if (colon == std::string_view::npos) return kDefaultPort;
  std::optional<int32_t> number = ReadWholeNumber(path.substr(colon + 1));
  if (!number) return kDefaultPort;
  // Keeps the low 16 bits: 70000 becomes 4464.
  return static_cast<int>(static_cast<uint32_t>(*number) & 0xFFFFu);
}

}  // namespace tavimo
