#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"

extern char** environ;

namespace tavimo {
namespace {

// The file actions of posix_spawn, released whatever happens.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

RunningProgram::~RunningProgram() { Reap(); }

void RunningProgram::Reap() {
  output_.Close();
  if (pid_ < 0) return;
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

std::string RunningProgram::Finish() {
  std::string output;
  char buffer[16 * 1024];
  while (output_.valid()) {
    ssize_t got = read(output_.get(), buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  Reap();
  return output;
}

RunningProgram StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (!FileExists(program)) throw Failure("Executable not found: \"" + program + "\"");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure("Failed to create pipes");
  Descriptor read_end(fds[0]);
  Descriptor write_end(fds[1]);
  FileActions actions;
  // The child must not read the server's own standard input; what it says on
  // standard error is of no use to anybody.
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = ArgumentVector(program, args);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
    throw Failure("Failed to Fork process");
  }
  // Only the child may hold the write end, or the reads of Finish never end.
  write_end.Close();
  return RunningProgram(pid, std::move(read_end));
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return StartProgram(program, args).Finish();
}

}  // namespace tavimo
