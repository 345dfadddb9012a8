// The server's IPv4 addresses as one line of text, loopback left out.
#pragma once

#include <string>

namespace tavimo {

// Raises Failure ("Executable not found: ...") only when a network tool cannot
// be started; the empty text when no address is found.
std::string GetIpAddrList();

}  // namespace tavimo
