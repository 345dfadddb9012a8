#include "server/http/response_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>

namespace tavimo {
namespace {

constexpr size_t kSendFileChunk = 1 << 20;

[[noreturn]] void FailWrite() { throw Failure("Error writing data to the socket", "SocketError"); }

// sendfile has no MSG_NOSIGNAL: SIGPIPE is held back while it runs, and one
// it raised is taken off again, with no handler installed.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHold() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec no_wait{};
      sigtimedwait(&pipe_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool was_pending_ = false;
};

}  // namespace

// Non-blocking, so that no write waits past the end of a window; sendfile
// has no flag for it.
ResponseWriter::ResponseWriter(int socket, const ReadLimits& limits)
    : socket_(socket), limits_(limits) {
  int flags = fcntl(socket_, F_GETFL);
  if (flags >= 0) fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
}

void ResponseWriter::Send(std::string_view bytes) {
  Begin();
  while (!bytes.empty()) {
    ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      WaitOrFail(n);
      continue;
    }
    written_ += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void ResponseWriter::SendFile(int fd) {
  Begin();
  SigpipeHold hold;
  for (;;) {
    ssize_t n = sendfile(socket_, fd, nullptr, kSendFileChunk);
    if (n == 0) return;
    if (n < 0) {
      WaitOrFail(n);
      continue;
    }
    written_ += static_cast<uint64_t>(n);
  }
}

void ResponseWriter::Begin() {
  if (cut_) throw SlowReader(SlowResponseReason(limits_));
  if (!pace_) pace_.emplace(limits_.response_window, limits_.response_rate, PaceClock::now());
}

void ResponseWriter::WaitOrFail(long result) {
  if (result < 0 && errno == EINTR) return;
  if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return WaitForRoom();
  FailWrite();
}

// The client's progress is looked at whenever the socket reports room and at
// each window's end. Room alone comes late: the kernel takes megabytes at
// once and reports room again only when a good part of them has gone, so
// counting what was written between such reports would cut readers that keep
// pace.
void ResponseWriter::WaitForRoom() {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(pace_->Deadline() - PaceClock::now());
    pollfd wait{socket_, POLLOUT, 0};
    int ready = poll(&wait, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX)));
    if (ready < 0 && errno != EINTR) FailWrite();
    uint64_t taken = TakenSoFar();
    if (!pace_->Taken(taken - taken_seen_, PaceClock::now())) Cut();
    taken_seen_ = taken;
    if (ready > 0) return;
  }
}

// What the client has taken: the bytes written less those still waiting in
// the socket's send queue. Where the queue cannot be read, what was written
// counts as taken, so the pace never cuts for want of the figure.
uint64_t ResponseWriter::TakenSoFar() const {
  int queued = 0;
  if (ioctl(socket_, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  uint64_t taken = written_ - std::min<uint64_t>(written_, static_cast<uint64_t>(queued));
  return std::max(taken, taken_seen_);
}

// The bytes still queued for the client are dropped with the connection
// (the close resets it) rather than left to the kernel to deliver at the
// client's pace.
void ResponseWriter::Cut() {
  cut_ = true;
  linger drop{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
  throw SlowReader(SlowResponseReason(limits_));
}

}  // namespace tavimo
