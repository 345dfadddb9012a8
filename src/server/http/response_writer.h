// Carries a response's bytes to the client's socket at the pace the client
// takes them. The client must take the response at the rate ReadLimits asks
// over each window, else it is cut: a client that reads a large answer a
// little at a time cannot hold the single-threaded server.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/failure.h"
#include "server/http/read_pace.h"

namespace tavimo {

// A response cut off because its client took it too slowly (kind
// "HttpError", the reason as the message). The service logs it as a refused
// request, whichever send met it.
class SlowReader : public Failure {
 public:
  explicit SlowReader(const std::string& reason) : Failure(reason, "HttpError") {}
};

class ResponseWriter {
 public:
  // Writes to `socket`, which stays the caller's and is made non-blocking:
  // from now on the pace alone limits the waits for the client.
  ResponseWriter(int socket, const ReadLimits& limits);

  // The sinks of the response. Raise SlowReader when the client takes the
  // bytes slower than the limits ask, and at every send after that; raise
  // Failure (kind "SocketError") when the client cannot take the bytes;
  // never raise SIGPIPE.
  void Send(std::string_view bytes);
  void SendFile(int fd);

 private:
  void Begin();
  // After a write that took nothing (`result` 0 or -1 with errno).
  void WaitOrFail(long result);
  void WaitForRoom();
  uint64_t TakenSoFar() const;
  [[noreturn]] void Cut();

  int socket_;
  ReadLimits limits_;
  std::optional<WindowPace> pace_;  // from the first byte of the response on
  uint64_t written_ = 0;            // bytes the socket has accepted
  uint64_t taken_seen_ = 0;         // of those, what the client had taken at the last look
  bool cut_ = false;
};

}  // namespace tavimo
