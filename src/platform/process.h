// The one place that starts child processes: posix_spawn, no shell, an
// argument vector, standard output captured, standard error read alongside
// and dropped, the child always reaped. The exit status is not looked at.
#pragma once

#include <string>
#include <vector>

namespace tavimo {

// Runs `program` with `args` (argv[1..]) in the server's environment and
// returns everything it wrote on standard output once it has ended.
// Raises Failure with "Executable not found: "<program>"" when the program
// file does not exist, "Failed to create pipes" or "Failed to Fork process"
// when no child can be made.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavimo
