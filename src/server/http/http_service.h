// The HTTP/1.1 service every route handler runs on: it listens on one port
// of every IPv4 address, and serves one connection at a time, completely
// (read one request, route it, call the handler, send the response, close),
// before it accepts the next.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/descriptor.h"
#include "server/http/client_connection.h"
#include "server/http/http_request.h"
#include "server/http/http_response.h"
#include "server/http/router.h"

namespace tavimo {

class HttpService {
 public:
  using Handler = RouteHandler;
  // Called when a handler raised and nothing has been sent yet; `handled`
  // starts false.
  using ExceptionHook = std::function<void(Response&, const std::exception&, bool& handled)>;
  // Receives the service's own error lines; the system log by default.
  using LogWriter = std::function<void(const std::string& message)>;

  // Routes are tried in registration order; the first default route takes
  // every path that no pattern matches. Every route accepts every method.
  void RegisterRoute(std::string pattern, Handler handler, bool is_default);
  // Serves the files of `folder` for every path whose first segment is
  // `location`, as a route in registration order. Raises
  // Failure("Directory "<folder>" does not exist").
  void RegisterFileLocation(std::string location, std::string folder);

  // The identification of the service's system log lines.
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& Title() const { return title_; }
  void SetPort(int port) { port_ = port; }
  int Port() const { return port_; }
  void SetExceptionHook(ExceptionHook hook) { exception_hook_ = std::move(hook); }

  // The folder that uploaded files are received in while the body arrives
  // (the temporary folder unless set); storing a file in the same file
  // system then needs no copy.
  void SetSpoolFolder(std::string folder) { spool_folder_ = std::move(folder); }

  // Test seams: where the error lines go, how long a client may be idle, and
  // the pace a client must keep while it sends its request and takes the
  // response.
  void SetLogWriter(LogWriter writer) { log_writer_ = std::move(writer); }
  void SetIdleTimeout(std::chrono::milliseconds timeout) { idle_timeout_ = timeout; }
  void SetReadLimits(const ReadLimits& limits) { read_limits_ = limits; }

  // Listens on every IPv4 address at the port (address reuse, a queue of 5)
  // and serves connections until accepting fails. Never returns normally.
  // Raises Failure("Binding of socket failed: <port>") when the port cannot
  // be bound, and a Failure naming the system's reason when the listening
  // socket fails; a client that vanishes before it is accepted, or a short
  // lack of descriptors, is waited out instead.
  [[noreturn]] void Run();

  // Serves one accepted connection completely and closes it. Never raises:
  // every failure ends in a system log line or silently, as described with
  // the handler failures.
  void ServeConnection(Descriptor socket, std::string remote_address);

 private:
  // `limits_set`: the socket came from the listening socket, whose wait
  // limits it inherited.
  void Serve(Descriptor socket, std::string remote_address, bool limits_set);
  void Dispatch(Request& request, Response& response);
  void HandleFailure(Response& response, const std::exception& failure);
  // The line of a request refused or cut off: "Error (<kind>) handling
  // request : <message>".
  void LogRefusal(const std::exception& failure) const;
  void Log(const std::string& message) const;

  Router router_;
  std::string title_;
  int port_ = 80;
  ExceptionHook exception_hook_;
  LogWriter log_writer_;
  std::chrono::milliseconds idle_timeout_ = kIdleTimeout;
  ReadLimits read_limits_;
  std::string spool_folder_ = TemporaryFolder();
};

}  // namespace tavimo
