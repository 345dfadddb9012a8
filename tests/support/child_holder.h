// Another process that takes something (a database transaction, a record
// lock) and keeps it until the test lets it go. POSIX record locks belong to
// a process, so only another process's locks are seen by a lock test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tavimo::testing {

class ChildHolder {
 public:
  // Forks; the child runs `take` (true when it took what it should) and then
  // keeps everything it holds until Release() or Kill(). The constructor
  // returns once `take` has finished.
  explicit ChildHolder(const std::function<bool()>& take) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char taken = '0';
      try {
        if (take()) taken = '1';
      } catch (...) {  // nothing of the test may go on in the child
      }
      (void)!write(ready[1], &taken, 1);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      _exit(0);  // the process's end releases what it held, no destructor runs
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char taken = '0';
    taken_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == '1';
    close(ready[0]);
  }
  ~ChildHolder() { Release(); }
  ChildHolder(const ChildHolder&) = delete;
  ChildHolder& operator=(const ChildHolder&) = delete;

  bool taken() const { return taken_; }
  // Lets the child end normally and waits for it.
  void Release() { End(0); }
  // Ends the child at once, as a crash would.
  void Kill() { End(SIGKILL); }

 private:
  void End(int signal) {
    if (pid_ <= 0) return;
    if (signal != 0) kill(pid_, signal);
    close(release_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  bool taken_ = false;
};

}  // namespace tavimo::testing
