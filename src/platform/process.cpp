#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.h"
#include "platform/failure.h"
#include "platform/files.h"

extern char** environ;

namespace tavimo {
namespace {

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

Pipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure("Failed to create pipes");
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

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

// A started child with the parent's ends of its output pipes. Going out of
// scope closes the pipes first, so a child still writing gets an error
// instead of blocking, and then reaps the child.
class RunningChild {
 public:
  RunningChild(pid_t pid, Descriptor out, Descriptor err)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}
  ~RunningChild() {
    out_.Close();
    err_.Close();
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // Everything the child writes on standard output until both of its output
  // streams are closed; standard error is read in the same loop, so a child
  // that fills that pipe never stalls, and dropped.
  std::string ReadOutput();

 private:
  pid_t pid_;
  Descriptor out_;
  Descriptor err_;
};

// Reads what one pipe has ready; false once it is at its end or broken.
bool Drain(int fd, std::string* sink) {
  char buffer[16 * 1024];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  if (sink != nullptr) sink->append(buffer, static_cast<size_t>(got));
  return true;
}

std::string RunningChild::ReadOutput() {
  std::string output;
  while (out_.valid() || err_.valid()) {
    pollfd fds[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // poll ignores the negative descriptor of a stream already closed.
    if (fds[0].revents != 0 && !Drain(out_.get(), &output)) out_.Close();
    if (fds[1].revents != 0 && !Drain(err_.get(), nullptr)) err_.Close();
  }
  return output;
}

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
  if (!FileExists(program)) throw Failure("Executable not found: \"" + program + "\"");
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  FileActions actions;
  // The child must not read the server's own standard input.
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), STDERR_FILENO);
  std::vector<char*> argv = ArgumentVector(program, args);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
    throw Failure("Failed to Fork process");
  }
  // Only the child may hold the write ends, or the reads below never end.
  out.write_end.Close();
  err.write_end.Close();
  RunningChild child(pid, std::move(out.read_end), std::move(err.read_end));
  return child.ReadOutput();
}

}  // namespace tavimo
