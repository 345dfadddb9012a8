// The server's IPv4 addresses as one line of text, loopback left out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavimo {

// Runs a program with its arguments and answers its standard output; raises
// Failure when the program cannot be started.
using CommandRunner =
    std::function<std::string(const std::string& program, const std::vector<std::string>& args)>;

// Raises Failure ("Executable not found: ...") only when a network tool cannot
// be started; the empty text when no address is found.
std::string GetIpAddrList();
// The same with the commands run by `run` (tests stand in for the tools).
std::string GetIpAddrList(const CommandRunner& run);

}  // namespace tavimo
