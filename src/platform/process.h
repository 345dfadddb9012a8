// The one place that starts child processes: vfork and exec, no shell, an
// argument vector, standard output captured through one pipe, standard error
// dropped (sent to /dev/null), the child always reaped. The exit status is
// not looked at.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/descriptor.h"

namespace tavimo {

// A child started by StartProgram, running while the caller does other work.
// Going out of scope without Finish closes the pipe first, so a child still
// writing gets an error instead of blocking, and then reaps the child.
class RunningProgram {
 public:
  RunningProgram(pid_t pid, Descriptor output) : pid_(pid), output_(std::move(output)) {}
  ~RunningProgram();
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Everything the child writes on standard output until it closes it; the
  // child is reaped before this returns. Call once.
  std::string Finish();

 private:
  void Reap();
  pid_t pid_;
  Descriptor output_;
};

// Starts `program` with `args` (argv[1..]) in the server's environment, its
// standard input /dev/null. Raises Failure with "Executable not found:
// "<program>"" when the program file does not exist, "Failed to create pipes"
// or "Failed to Fork process" when no child can be made.
RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& args);

// StartProgram, then Finish: the program's standard output once it has ended.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace tavimo
