// One accepted client connection: reads its request and carries its
// response. Every wait for the client is limited by the idle timeout, so a
// client that stops sending or reading cannot hold the server for ever.
#pragma once

#include <chrono>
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
  ClientConnection(Descriptor socket, std::string remote_address,
                   std::chrono::milliseconds idle_timeout = kIdleTimeout);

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
  // Appends what the client sends next; false when it has closed its side.
  bool Receive(std::string& buffer);
  HeadReading ReadHead(std::string& received);
  void ReadBody(std::string_view received, uint64_t length, SpooledBody& body);

  Descriptor socket_;
  std::string remote_address_;
};

}  // namespace tavimo
