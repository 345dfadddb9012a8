// One accepted client connection: reads its request; its socket then
// carries the response (ResponseWriter). The request must arrive at the pace
// that ReadLimits asks, and every other wait for the client's bytes is
// limited by the idle timeout, so a client that is slow to send cannot hold
// the server for long.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "server/http/http_reader.h"
#include "server/http/http_request.h"
#include "server/http/read_pace.h"
#include "server/http/request_fields.h"

namespace tavimo {

// A client that sends no byte for this long loses its connection.
constexpr std::chrono::seconds kIdleTimeout{30};

class ClientConnection {
 public:
  // Limits the waits on `socket` to `idle_timeout`; `limits_set`: the socket
  // has them already (see LimitWaits).
  ClientConnection(Descriptor socket, std::string remote_address,
                   std::chrono::milliseconds idle_timeout = kIdleTimeout, bool limits_set = false);

  // The pace the request must keep (ReadLimits' defaults unless set), and
  // the folder that uploaded files are received in (the temporary folder
  // unless set).
  void SetReadLimits(const ReadLimits& limits) { limits_ = limits; }
  void SetSpoolFolder(std::string folder) { spool_folder_ = std::move(folder); }

  // Limits every wait for bytes from the socket `fd` to `idle_timeout`.
  // Sockets accepted from a listening socket inherit its limits (and its
  // accept waits end after the timeout too).
  static void LimitWaits(int fd, std::chrono::milliseconds idle_timeout);

  // Reads the request line, the header lines and the body. Raises Failure
  // with kind "HttpError" and the reason for a malformed request, one that
  // holds too much form text, or one that does not keep its pace, and with
  // kind "SocketError" and "Error reading data from the socket" when
  // reading fails, times out, or the body ends before its length.
  Request ReadRequest();

  // The client's socket, for the response to be written to; owned here.
  int Socket() const { return socket_.get(); }

 private:
  // Receives what the client sends next into buffer_: the number of bytes,
  // 0 when it has closed its side, nothing when `deadline` passed first.
  // Raises "Error reading data from the socket" when the client stays
  // silent for the idle timeout before the deadline.
  std::optional<size_t> Receive(PaceClock::time_point deadline);
  HeadReading ReadHead(std::string& received);
  void ReadBody(std::string_view received, uint64_t length, BodyReceiver& body);

  Descriptor socket_;
  std::string remote_address_;
  std::chrono::milliseconds idle_timeout_;
  PaceClock::time_point accepted_ = PaceClock::now();
  ReadLimits limits_;
  std::string spool_folder_ = TemporaryFolder();
  std::unique_ptr<char[]> buffer_;  // what Receive got, never cleared beforehand
  size_t buffer_size_;              // bytes that buffer_ holds
};

}  // namespace tavimo
