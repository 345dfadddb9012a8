/*
 * Reads one HTTP request from an accepted socket. ReadHead collects bytes until the reader can
 * decide on the head, within a total head deadline counted from acceptance. ReadBody then feeds
 * the bytes after the head, and the bytes received afterwards, into a BodyReceiver under a
 * WindowPace. Receive is the only place that waits. It polls until the earlier of the caller's
 * deadline and the idle timeout: it raises on idle silence and answers nothing once the deadline
 * has passed. buffer_ is shared by every receive and grows once for large bodies.
 */
#include "server/http/client_connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <memory>

#include "platform/failure.h"
#include "server/http/http_reader.h"
#include "server/http/request_fields.h"

namespace tavimo {
namespace {

// Size of each receive for the head and small bodies.
constexpr size_t kReceiveSize = 64 * 1024;
constexpr size_t kLargeBodyReceiveSize = 1024 * 1024;

[[noreturn]] void FailRead() { throw Failure("Error reading data from the socket", "SocketError"); }

// Splits milliseconds into timeval, so 1500 ms becomes tv_sec 1 and tv_usec 500000.
void SetTimeout(int fd, int option, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

ClientConnection::ClientConnection(Descriptor socket, std::string remote_address,
                                   std::chrono::milliseconds idle_timeout, bool limits_set)
    : socket_(std::move(socket)),
      remote_address_(std::move(remote_address)),
      idle_timeout_(idle_timeout),
      buffer_(std::make_unique_for_overwrite<char[]>(kReceiveSize)),
      buffer_size_(kReceiveSize) {
  // Sockets that inherited their limits from the listening socket skip this call.
  if (!limits_set) LimitWaits(socket_.get(), idle_timeout);
}

void ClientConnection::LimitWaits(int fd, std::chrono::milliseconds idle_timeout) {
  SetTimeout(fd, SO_RCVTIMEO, idle_timeout);
}

Request ClientConnection::ReadRequest() {
  std::string received;
  HeadReading reading = ReadHead(received);
  // kClose is the reader's rejection of the head; its reason becomes the message.
  if (reading.outcome == HeadReading::Outcome::kClose) throw Failure(reading.reason, "HttpError");
  std::unique_ptr<BodyReceiver> body;
  if (reading.head.BodyLength > 0) {
    body = std::make_unique<BodyReceiver>(reading.head, spool_folder_);
    // The bytes received past the head may already hold the start of the body.
    ReadBody(std::string_view(received).substr(reading.head_size), reading.head.BodyLength, *body);
  }
  return BuildRequest(std::move(reading.head), body.get(), remote_address_);
}

void ClientConnection::ReadBody(std::string_view received, uint64_t length, BodyReceiver& body) {
  // Only up to `length` bytes are kept; any bytes after the body are dropped.
  received = received.substr(0, std::min<uint64_t>(length, received.size()));
  body.Append(received);
  uint64_t done = received.size();
  // A large body is taken in larger pieces: fewer reads and writes for the
  // same bytes.
  if (length - done > kReceiveSize && buffer_size_ < kLargeBodyReceiveSize) {
    buffer_ = std::make_unique_for_overwrite<char[]>(kLargeBodyReceiveSize);
    buffer_size_ = kLargeBodyReceiveSize;
  }
  WindowPace pace(limits_.body_window, limits_.body_rate, PaceClock::now());
  const std::string slow = SlowBodyReason(limits_);
  while (done < length) {
    std::optional<size_t> received_now = Receive(pace.Deadline());
    uint64_t got = received_now.value_or(0);
    // The pace judges the bytes so far against its window, including zero when the deadline
    // passed, and a false answer ends the request as too slow.
    if (!pace.Received(got, PaceClock::now())) throw Failure(slow, "HttpError");
    // No bytes arrived before the pace deadline; wait again with the next deadline.
    if (!received_now) continue;
    // The client closed its side before the whole body arrived.
    if (got == 0) FailRead();
    got = std::min<uint64_t>(got, length - done);
    body.Append(std::string_view(buffer_.get(), got));
    done += got;
  }
}

HeadReading ClientConnection::ReadHead(std::string& received) {
  // The head deadline counts from acceptance, so time spent before ReadRequest counts too.
  const PaceClock::time_point deadline = accepted_ + limits_.head_time;
  const std::string slow = SlowHeadReason(limits_);
  bool at_end = false;
  bool request_line_seen = false;
  for (;;) {
    // Rescanning starts 3 bytes back, so a "\r\n\r\n" split across two receives, such as "\r\n\r"
    // followed by "\n", is still found.
    size_t scanned = received.size() < 3 ? 0 : received.size() - 3;
    std::optional<size_t> received_now = Receive(deadline);
    if (!received_now) throw Failure(slow, "HttpError");
    size_t got = *received_now;
    received.append(buffer_.get(), got);
    // A zero-byte receive means the client closed its side, and the reader must then decide with
    // what it has.
    at_end = got == 0;
    // The head is read again only when a new line may have completed it (or
    // the request line), so a client sending a byte at a time costs no more
    // than one that sends it at once.
    bool request_line_now =
        !request_line_seen && received.find("\r\n", scanned) != std::string::npos;
    if (at_end || request_line_now || received.size() > kMaxRequestHeadBytes ||
        received.find("\r\n\r\n", scanned) != std::string::npos) {
      request_line_seen = request_line_seen || request_line_now;
      HeadReading reading = ReadRequestHead(received, at_end);
      // kNeedMore keeps the loop going; any other outcome, whether head or rejection, goes back to
      // ReadRequest.
      if (reading.outcome != HeadReading::Outcome::kNeedMore) return reading;
    }
  }
}

// Waits for the deadline or the idle timeout, whichever comes first.
std::optional<size_t> ClientConnection::Receive(PaceClock::time_point deadline) {
  for (;;) {
    const PaceClock::time_point now = PaceClock::now();
    if (now >= deadline) return std::nullopt;
    // Rounding up keeps poll from waking just before the deadline and looping with a zero wait.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    // With the deadline 45 s away and an idle timeout of 30 s, poll waits 30 s and silence fails
    // the read. With the deadline 10 s away, it waits 10 s and then answers nothing.
    const bool idle_first = idle_timeout_ < left;
    pollfd wait{socket_.get(), POLLIN, 0};
    // The wait is capped at INT32_MAX milliseconds because poll takes an int.
    int ready = poll(&wait, 1,
                     static_cast<int>(std::min(idle_first ? idle_timeout_ : left,
                                               std::chrono::milliseconds(INT32_MAX))
                                          .count()));
    // An interrupted poll restarts with the remaining time recomputed.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (ready == 0 && idle_first)) FailRead();
    if (ready == 0) continue;  // the deadline is checked again above
    ssize_t n = recv(socket_.get(), buffer_.get(), buffer_size_, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailRead();
    // Zero bytes here means the client closed, which callers treat differently from a nullopt
    // deadline.
    return static_cast<size_t>(n);
  }
}

}  // namespace tavimo
