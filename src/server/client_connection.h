// One accepted client connection: reads its request and carries its
// response. Every wait for the client is limited by the idle timeout, so a
// client that stops sending or reading cannot hold the server for ever.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "server/http_reader.h"
#include "server/http_request.h"
#include "server/spooled_body.h"

namespace tavimo {

// A client that sends or takes no byte for this long loses its connection.
constexpr std::chrono::seconds kIdleTimeout{30};

class ClientConnection {
 public:
  // Limits the waits on `socket` to `idle_timeout`; with none, the socket has
  // its limits already (see LimitWaits).
  ClientConnection(Descriptor socket, std::string remote_address,
                   std::optional<std::chrono::milliseconds> idle_timeout = kIdleTimeout);

  // Limits every wait on the socket `fd` to `idle_timeout`. Sockets accepted
  // from a listening socket inherit its limits (and its accept waits end
  // after the timeout too).
  static void LimitWaits(int fd, std::chrono::milliseconds idle_timeout);

  // Reads the request line, the header lines and the body. Raises Failure
  // with kind "HttpError" and the reader's reason for a malformed request,
  // and with kind "SocketError" and "Error reading data from the socket"
  // when reading fails, times out, or the body ends before its length.
  Request ReadRequest();

  // The sinks of the response. Raise Failure (kind "SocketError") when the
  // client cannot take the bytes; never raise SIGPIPE.
  void Send(std::string_view bytes);
  void SendFile(int fd);

 private:
  // Receives what the client sends next into buffer_: the number of bytes,
  // 0 when it has closed its side.
  size_t Receive();
  HeadReading ReadHead(std::string& received);
  void ReadBody(std::string_view received, uint64_t length, SpooledBody& body);

  Descriptor socket_;
  std::string remote_address_;
  std::unique_ptr<char[]> buffer_;  // what Receive got, never cleared beforehand
  size_t buffer_size_;              // bytes that buffer_ holds
};

}  // namespace tavimo
