#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"

extern char** environ;

namespace tavimo {
namespace {

std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// What the child does between vfork and exec. It runs on the parent's memory
// and stack while the parent waits, so it only makes system calls: no
// allocation, no locks. The program's standard input and error are /dev/null,
// its standard output the pipe; every other descriptor is close-on-exec.
struct ChildStart {
  const char* program;
  char* const* argv;
  int output;
  sigset_t mask;  // the signal mask the program starts with
  // Written by the child on the shared stack when it cannot become the program.
  volatile int exec_error;
};

// Makes `fd` the descriptor `target`, kept open across exec.
bool MoveTo(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) == target;
}

// Opens /dev/null as descriptor `target`.
bool NullAs(int target, int flags) {
  int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool moved = MoveTo(fd, target);
  if (fd != target) close(fd);
  return moved;
}

[[noreturn]] void BecomeProgram(ChildStart& start) {
  if (NullAs(STDIN_FILENO, O_RDONLY) && MoveTo(start.output, STDOUT_FILENO) &&
      NullAs(STDERR_FILENO, O_WRONLY)) {
    sigprocmask(SIG_SETMASK, &start.mask, nullptr);
    execve(start.program, start.argv, environ);
  }
  start.exec_error = errno != 0 ? errno : ENOEXEC;
  _exit(127);
}

// Starts the child with vfork: it borrows the parent's memory and stack until
// it has become the program, so a start maps and unmaps no memory
// (posix_spawn maps a fresh stack for every child, and unmapping memory that
// a child ran on costs a flush of every processor's address cache). Signals
// stay blocked until the child has its own memory. Returns the process id, or
// -1 when no child could be made.
pid_t ForkChild(ChildStart& start) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &start.mask);
  pid_t pid = vfork();
  if (pid == 0) BecomeProgram(start);
  pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  return pid;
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
  std::vector<char*> argv = ArgumentVector(program, args);
  ChildStart start{program.c_str(), argv.data(), write_end.get(), {}, 0};
  pid_t pid = ForkChild(start);
  // Only the child may hold the write end, or the reads of Finish never end.
  write_end.Close();
  if (pid < 0) throw Failure("Failed to Fork process");
  RunningProgram child(pid, std::move(read_end));
  if (start.exec_error != 0) throw Failure("Failed to Fork process");  // reaped on the way out
  return child;
}

std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return StartProgram(program, args).Finish();
}

}  // namespace tavimo
