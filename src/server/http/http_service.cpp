#include "server/http/http_service.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>

#include "platform/failure.h"
#include "platform/heap.h"
#include "server/http/response_writer.h"
#include "server/http/static_location.h"
#include "server/system_log.h"

namespace tavimo {
namespace {

constexpr int kListenQueue = 5;
// How long the loop waits before accepting again when the system is short of
// descriptors or memory.
constexpr int kAcceptPauseMilliseconds = 100;

std::string KindOf(const std::exception& failure) {
  const auto* ours = dynamic_cast<const Failure*>(&failure);
  return ours != nullptr ? ours->kind() : "Exception";
}

Descriptor Listen(int port) {
  Descriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (!listener.valid() ||
      setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), kListenQueue) != 0) {
    throw Failure("Binding of socket failed: " + std::to_string(port));
  }
  return listener;
}

// Failures of one pending connection, or a passing shortage, rather than of
// the listening socket: the loop goes on after them.
void WaitOutAcceptFailure(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      poll(nullptr, 0, kAcceptPauseMilliseconds);
      return;
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return;
    default:
      throw Failure(std::string("Accepting a connection failed: ") + strerror(error));
  }
}

std::string DottedAddress(const sockaddr_in& peer) {
  uint32_t address = ntohl(peer.sin_addr.s_addr);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((address >> shift) & 0xff);
    if (shift > 0) text += '.';
  }
  return text;
}

}  // namespace

void HttpService::RegisterRoute(std::string pattern, Handler handler, bool is_default) {
  router_.Add(std::move(pattern), std::move(handler), is_default);
}

void HttpService::RegisterFileLocation(std::string location, std::string folder) {
  auto files = std::make_shared<const StaticLocation>(std::move(folder));
  router_.Add(
      "/" + location + "/*",
      [files](Request& request, Response& response) { files->Serve(request, response); }, false);
}

void HttpService::Run() {
  Descriptor listener = Listen(port_);
  // Set once here rather than on every accepted socket. An accept that waits
  // longer than the timeout then ends with EAGAIN, and the loop goes on.
  ClientConnection::LimitWaits(listener.get(), idle_timeout_);
  for (;;) {
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    int client =
        accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC);
    if (client < 0) {
      WaitOutAcceptFailure(errno);
      continue;
    }
    Serve(Descriptor(client), DottedAddress(peer), true);
    // What a large request freed goes back to the system before the next.
    ReturnFreeMemory();
  }
}

void HttpService::ServeConnection(Descriptor socket, std::string remote_address) {
  Serve(std::move(socket), std::move(remote_address), false);
}

void HttpService::Serve(Descriptor socket, std::string remote_address, bool limits_set) {
  // Released after the connection: the client has its whole answer before
  // a large spooled body of the request is let go.
  Request request;
  ClientConnection connection(std::move(socket), std::move(remote_address), idle_timeout_,
                              limits_set);
  connection.SetReadLimits(read_limits_);
  connection.SetSpoolFolder(spool_folder_);
  try {
    request = connection.ReadRequest();
  } catch (const std::exception& failure) {
    LogRefusal(failure);
    return;
  }
  ResponseWriter writer(connection.Socket(), read_limits_);
  Response response([&writer](std::string_view bytes) { writer.Send(bytes); });
  response.SetFileSink([&writer](int fd) { writer.SendFile(fd); });
  Dispatch(request, response);
}

void HttpService::Dispatch(Request& request, Response& response) {
  try {
    const Handler* handler = router_.Choose(request.Path);
    if (handler == nullptr) {
      response.Code = 404;
      response.CodeText = "Not found";
    } else {
      (*handler)(request, response);
    }
  } catch (const std::exception& failure) {
    HandleFailure(response, failure);
    return;
  }
  if (response.HeadersSent()) return;
  try {
    response.SendContent();
  } catch (const SlowReader& cut) {
    LogRefusal(cut);
  } catch (const std::exception& failure) {
    Log("An error (" + KindOf(failure) +
        ") happened while sending response content: " + failure.what());
  }
}

// The hook answers the failure; the service's own answer follows only when
// the hook leaves `handled` false and the body is still HTML, and then fails
// when the hook has sent already, which is what the log line records. A
// client cut while the handler sent by itself gets nothing more.
void HttpService::HandleFailure(Response& response, const std::exception& failure) {
  if (dynamic_cast<const SlowReader*>(&failure) != nullptr) return LogRefusal(failure);
  if (response.HeadersSent()) return;
  try {
    bool handled = false;
    if (exception_hook_) exception_hook_(response, failure, handled);
    if (handled || response.ContentType != "text/html") return;
    if (!response.HeadersSent()) {
      response.Code = 500;
      response.CodeText = "Internal Server Error";
    }
    response.SendContent();
  } catch (const std::exception& send_failure) {
    LogRefusal(send_failure);
  }
}

void HttpService::LogRefusal(const std::exception& failure) const {
  Log("Error (" + KindOf(failure) + ") handling request : " + failure.what());
}

void HttpService::Log(const std::string& message) const {
  if (log_writer_) {
    log_writer_(message);
  } else {
    SystemLogError(title_, message);
  }
}

}  // namespace tavimo
