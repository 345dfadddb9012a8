#include "server/http/http_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "server/http/multipart_decoding.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using Lines = std::vector<std::string>;

std::string ReadToEnd(int fd) {
  std::string received;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  return received;
}

class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.SetLogWriter([this](const std::string& line) { log_.push_back(line); });
  }

  // Serves one connection whose client sends `bytes` and then closes its
  // side (unless `keep_open`); answers what the client received.
  std::string Exchange(const std::string& bytes, bool keep_open = false) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Descriptor client(ends[0]);
    EXPECT_EQ(write(client.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!keep_open) shutdown(client.get(), SHUT_WR);
    service_.ServeConnection(Descriptor(ends[1]), "127.0.0.1");
    return ReadToEnd(client.get());
  }

  HttpService service_;
  Lines log_;
};

TEST_F(HttpServiceTest, HandlerSeesTheRequestAndItsResponseIsSent) {
  service_.RegisterRoute(
      "/",
      [](Request& request, Response& response) {
        response.AddLine(request.Method + " " + request.URL + " " + request.RemoteAddress);
        response.AddLine(request.Authorization());
        response.AddLine(request.QueryFields.Text() + request.ContentFields.Text());
      },
      true);
  std::string received = Exchange(
      "POST /x?q=1 HTTP/1.1\r\nAuthorization: Basic YTpi\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\nf=a+b&gXYZ");
  EXPECT_EQ(received,
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 46\r\n"
            "Content-Type: text/html\r\n\r\nPOST /x?q=1 127.0.0.1\nBasic YTpi\nq=1\nf=a b\ng\n\n");
  EXPECT_TRUE(log_.empty());
}

TEST_F(HttpServiceTest, UntouchedResponseIsAnEmptyPage) {
  service_.RegisterRoute(
      "/", [](Request&, Response&) {}, true);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Type: text/html\r\n\r\n");
}

TEST_F(HttpServiceTest, LineFeedsAloneCompleteTheRequestOnlyAtTheEnd) {
  service_.RegisterRoute(
      "/", [](Request& r, Response& s) { s.AddLine(r.Path); }, true);
  EXPECT_NE(Exchange("GET /lf HTTP/1.1\nHost: x\n\n").find("\r\n\r\n/lf\n"), std::string::npos);
}

TEST_F(HttpServiceTest, BadRequestsAreClosedWithoutAnswer) {
  bool called = false;
  service_.RegisterRoute(
      "/", [&called](Request&, Response&) { called = true; }, true);
  const std::pair<std::string, std::string> cases[] = {
      {"GET / FTP/1.0\r\n\r\n",
       "Error (HttpError) handling request : Missing HTTP protocol "
       "version in request"},
      {"", "Error (HttpError) handling request : No REQUEST_METHOD passed from server."},
      {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort",
       "Error (SocketError) handling request : Error reading data from the socket"},
      {"GET /" + std::string(kMaxRequestHeadBytes, 'a') + " HTTP/1.1\r\n\r\n",
       "Error (HttpError) handling request : Request header too large"},
  };
  for (const auto& [bytes, line] : cases) {
    log_.clear();
    EXPECT_EQ(Exchange(bytes), "");
    EXPECT_EQ(log_, Lines{line});
  }
  EXPECT_FALSE(called);
}

TEST_F(HttpServiceTest, SilentClientLosesItsConnection) {
  service_.SetIdleTimeout(std::chrono::seconds(1));
  service_.RegisterRoute(
      "/", [](Request&, Response&) {}, true);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n", true), "");
  EXPECT_EQ(log_,
            Lines{"Error (SocketError) handling request : Error reading data from the socket"});
}

TEST_F(HttpServiceTest, RequestsThatDoNotKeepTheirPaceAreClosedWithALogLine) {
  service_.SetIdleTimeout(std::chrono::seconds(60));  // the pace, not silence, ends them
  service_.SetReadLimits({std::chrono::seconds(1), std::chrono::seconds(1), 1000});
  bool called = false;
  service_.RegisterRoute(
      "/", [&called](Request&, Response&) { called = true; }, true);
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n",
       "Error (HttpError) handling request : Request head not complete within 1000 ms"},
      {"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\nabc",
       "Error (HttpError) handling request : Request body slower than 1000 bytes/s over 1000 ms"},
  };
  for (const auto& [bytes, line] : cases) {
    log_.clear();
    EXPECT_EQ(Exchange(bytes, true), "");
    EXPECT_EQ(log_, Lines{line});
  }
  EXPECT_FALSE(called);
}

// A body of the limit's length could not fit even as one field, whose line
// costs more than its text.
TEST_F(HttpServiceTest, FormBodyThatCannotFitIsRefusedBeforeItArrives) {
  bool called = false;
  service_.RegisterRoute(
      "/", [&called](Request&, Response&) { called = true; }, true);
  for (const char* length : {"33554432", "314572800"}) {
    log_.clear();
    // The client sends the head alone and waits: reading any of the body
    // would wait for the limits.
    EXPECT_EQ(Exchange(std::string("POST / HTTP/1.1\r\n"
                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                   "Content-Length: ") +
                           length + "\r\n\r\n",
                       true),
              "");
    EXPECT_EQ(log_, Lines{std::string("Error (HttpError) handling request : Form body of ") +
                          length + " bytes is larger than 33554336 bytes"});
  }
  EXPECT_FALSE(called);
}

// Serves one connection whose client sends `head`, `count` times `piece` and
// `tail` from a thread of its own, until it has sent them all or the server
// closes; answers what the client received.
std::string StreamedExchange(HttpService& service, const std::string& head,
                             const std::string& piece, size_t count, const std::string& tail) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  Descriptor client(ends[0]);
  std::thread sender([&] {
    auto send_all = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        ssize_t n = send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      return true;
    };
    if (!send_all(head)) return;
    for (size_t i = 0; i < count; ++i) {
      if (!send_all(piece)) return;
    }
    if (send_all(tail)) shutdown(client.get(), SHUT_WR);
  });
  service.ServeConnection(Descriptor(ends[1]), "127.0.0.1");
  sender.join();
  return ReadToEnd(client.get());
}

// Header bytes of parts count as form text, whether they are kept (up to an
// empty line within kMaxPartHeadBytes) or dropped (the rest of a part
// without one); no file, field value or name comes near the limit.
TEST_F(HttpServiceTest, PartHeadersOverTheTextLimitAreRefusedWhileTheyArrive) {
  bool called = false;
  service_.RegisterRoute(
      "/", [&called](Request&, Response&) { called = true; }, true);
  const std::string line = "X-Pad: " + std::string(kMaxPartHeadBytes - 100, 'h') + "\r\n";
  const struct {
    std::string opening, piece;
  } cases[] = {
      {"", "--B\r\n" + line + "\r\n"},                      // kept heads, no data
      {"--B\r\nContent-Disposition: form-data\r\n", line},  // one head that never ends
  };
  for (const auto& c : cases) {
    log_.clear();
    const size_t count = kMaxFormTextBytes / c.piece.size() + 2;
    const std::string body_end = "--B--\r\n";
    const uint64_t length = c.opening.size() + count * c.piece.size() + body_end.size();
    const std::string head =
        "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
        "Content-Length: " +
        std::to_string(length) + "\r\n\r\n" + c.opening;
    EXPECT_EQ(StreamedExchange(service_, head, c.piece, count, body_end), "");
    EXPECT_EQ(log_, Lines{"Error (HttpError) handling request : Multipart form text larger "
                          "than 33554432 bytes"});
  }
  EXPECT_FALSE(called);
}

// What the error page hook does: appends to the body, sets 200 and sends.
void PageHook(Response& response, const std::exception& failure, bool&) {
  response.AddLine(std::string("page: ") + failure.what());
  response.Code = 200;
  response.SendContent();
}

TEST_F(HttpServiceTest, FailingHandlerGetsTheHookPageAndOneLogLine) {
  service_.SetExceptionHook(PageHook);
  service_.RegisterRoute(
      "/",
      [](Request&, Response& response) {
        response.Code = 401;
        response.AddLine("before");
        throw Failure("boom <&>");
      },
      true);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 22\r\n"
            "Content-Type: text/html\r\n\r\nbefore\npage: boom <&>\n");
  EXPECT_EQ(log_, Lines{"Error (HttpError) handling request : HTTP Response content was already "
                        "sent"});
}

TEST_F(HttpServiceTest, NoLogLineWhenTheContentTypeIsNoLongerHtml) {
  service_.SetExceptionHook(PageHook);
  service_.RegisterRoute(
      "/",
      [](Request&, Response& response) {
        response.ContentType = "text/csv";
        throw std::runtime_error("x");
      },
      true);
  EXPECT_NE(Exchange("GET / HTTP/1.1\r\n\r\n").find("page: x"), std::string::npos);
  EXPECT_TRUE(log_.empty());
}

TEST_F(HttpServiceTest, HookIsNotCalledWhenTheResponseWentOutAlready) {
  bool hook_called = false;
  service_.SetExceptionHook([&](Response&, const std::exception&, bool&) { hook_called = true; });
  service_.RegisterRoute(
      "/",
      [](Request&, Response& response) {
        response.AddLine("sent");
        response.SendContent();
        throw Failure("late");
      },
      true);
  EXPECT_NE(Exchange("GET / HTTP/1.1\r\n\r\n").find("\r\n\r\nsent\n"), std::string::npos);
  EXPECT_FALSE(hook_called);
  EXPECT_TRUE(log_.empty());
}

TEST_F(HttpServiceTest, HookThatSendsNothing) {
  service_.SetExceptionHook([](Response&, const std::exception&, bool&) {});
  service_.RegisterRoute(
      "/",
      [](Request&, Response& response) {
        response.ContentType = "application/json";
        throw Failure("x");
      },
      true);
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n"), "");
  EXPECT_TRUE(log_.empty());
}

TEST_F(HttpServiceTest, HookThatFailsToSendIsLogged) {
  service_.SetExceptionHook([](Response&, const std::exception&, bool&) {
    throw Failure("Error writing data to the socket", "SocketError");
  });
  service_.RegisterRoute(
      "/", [](Request&, Response&) { throw Failure("x"); }, true);
  Exchange("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(log_, Lines{"Error (SocketError) handling request : Error writing data to the socket"});
}

TEST_F(HttpServiceTest, SendFailureAfterTheHandlerIsLogged) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() + "images");
  WriteFile(folder.path() + "images/big.bin", std::string(4 << 20, 'b'));
  service_.RegisterFileLocation("images", folder.path() + "images/");
  service_.RegisterRoute(
      "/",
      [](Request&, Response& response) {
        for (int i = 0; i < 10000; ++i) response.AddLine(std::string(100, 'x'));
      },
      true);
  const std::string expected =
      "An error (SocketError) happened while sending response content: Error writing data to the "
      "socket";
  // The client goes away before it reads; neither body may raise SIGPIPE.
  for (std::string request : {"GET / HTTP/1.1\r\n\r\n", "GET /images/big.bin HTTP/1.1\r\n\r\n"}) {
    log_.clear();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(write(ends[0], request.data(), request.size()), static_cast<ssize_t>(request.size()));
    close(ends[0]);
    service_.ServeConnection(Descriptor(ends[1]), "127.0.0.1");
    EXPECT_EQ(log_, Lines{expected}) << request;
  }
}

TEST_F(HttpServiceTest, RoutesAndTheStaticLocation) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() + "images");
  WriteFile(folder.path() + "images/a.txt", "A");
  service_.RegisterFileLocation("images", folder.path() + "images/");
  service_.RegisterRoute(
      "/", [](Request&, Response& r) { r.AddLine("CGI"); }, true);
  service_.RegisterRoute(
      "/upload", [](Request&, Response& r) { r.AddLine("Upload"); }, false);
  EXPECT_EQ(testing::ParseResponse(Exchange("GET /images/a.txt HTTP/1.1\r\n\r\n")).body, "A");
  EXPECT_EQ(testing::ParseResponse(Exchange("GET /UPLOAD/?x=1 HTTP/1.1\r\n\r\n")).body, "Upload\n");
  EXPECT_EQ(testing::ParseResponse(Exchange("GET /upload/x HTTP/1.1\r\n\r\n")).body, "CGI\n");
  EXPECT_EQ(testing::ParseResponse(Exchange("POST /images/a.txt HTTP/1.1\r\n\r\n")).status, 405);
  EXPECT_THROW(service_.RegisterFileLocation("images", folder.path() + "none/"), Failure);
}

TEST_F(HttpServiceTest, BindingFailureNamesThePort) {
  Descriptor taken(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(taken.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken.get(), 1), 0);
  socklen_t size = sizeof address;
  getsockname(taken.get(), reinterpret_cast<sockaddr*>(&address), &size);
  int port = ntohs(address.sin_port);
  service_.SetPort(port);
  try {
    service_.Run();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.what(), "Binding of socket failed: " + std::to_string(port));
  }
}

// The service's loop in a child process on a free port, ended by its own
// process id.
class ForkedService {
 public:
  // Returns once the child listens on its port, once it has ended at start
  // kPortAttempts times (another process may take a free port first), or
  // after a minute of waiting (see Listening).
  explicit ForkedService(const std::function<void(HttpService&)>& setup) {
    for (int attempt = 0; attempt < testing::TestServer::kPortAttempts; ++attempt) {
      port_ = testing::FreePort();
      pid_ = fork();
      if (pid_ == 0) RunChild(setup, port_);
      if ((listening_ = WaitUntilListening()) || Running()) return;
    }
  }
  ~ForkedService() { Stop(); }

  bool Listening() const { return listening_; }
  int port() const { return port_; }
  // Stops the child; answers its peak resident memory in KiB.
  long Stop() {
    if (pid_ <= 0) return 0;
    kill(pid_, SIGKILL);
    rusage usage{};
    wait4(pid_, nullptr, 0, &usage);
    pid_ = 0;
    return usage.ru_maxrss;
  }

 private:
  [[noreturn]] static void RunChild(const std::function<void(HttpService&)>& setup, int port) {
    HttpService service;
    service.SetPort(port);
    service.SetLogWriter([](const std::string&) {});
    setup(service);
    try {
      service.Run();
    } catch (...) {
    }
    _exit(1);
  }
  bool WaitUntilListening() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Running() && std::chrono::steady_clock::now() < give_up) {
      if (testing::ListensOn(pid_, port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // False once the child has ended; it is reaped then.
  bool Running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
    return pid_ > 0;
  }

  int port_ = 0;
  pid_t pid_ = 0;
  bool listening_ = false;
};

TEST(HttpServiceRunTest, ServesClientsOneAfterAnother) {
  ForkedService forked([](HttpService& service) {
    service.RegisterRoute(
        "/",
        [](Request& request, Response& response) {
          response.AddLine(request.RemoteAddress + " " + request.URL);
        },
        true);
  });
  ASSERT_TRUE(forked.Listening());
  for (std::string path : {"/first", "/second"}) {
    testing::RawResponse response = testing::ParseResponse(
        testing::RawExchange(forked.port(), "GET " + path + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "127.0.0.1 " + path + "\n");
  }
}

// Connects to the service on `port`.
Descriptor Connect(int port) {
  Descriptor client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return client;
}

// Sends a multipart upload of `size` bytes of file content in pieces.
void SendUpload(int port, uint64_t size, std::string& answer) {
  Descriptor client = Connect(port);
  std::string head_of_part =
      "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\n\r\n";
  std::string end = "\r\n--B--\r\n";
  uint64_t length = head_of_part.size() + size + end.size();
  std::string head =
      "POST /upload HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
      "Content-Length: " +
      std::to_string(length) + "\r\n\r\n" + head_of_part;
  auto send_all = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  };
  send_all(head);
  std::string piece(1 << 20, 'u');
  for (uint64_t sent = 0; sent < size; sent += piece.size()) {
    send_all(std::string_view(piece).substr(0, std::min<uint64_t>(piece.size(), size - sent)));
  }
  send_all(end);
  answer = ReadToEnd(client.get());
}

// A client that sends `start` and then one byte at a time, faster than any
// idle timeout, until the server closes the connection; while it drips, a
// second client asks for a page and gets it once the first is cut.
TEST(HttpServiceRunTest, DrippingClientIsCutAndTheNextOneServed) {
  ForkedService forked([](HttpService& service) {
    service.SetIdleTimeout(std::chrono::seconds(60));
    service.SetReadLimits({std::chrono::seconds(1), std::chrono::seconds(1), 16384});
    service.RegisterRoute(
        "/", [](Request& request, Response& response) { response.AddLine(request.URL); }, true);
  });
  ASSERT_TRUE(forked.Listening());
  for (const std::string start :
       {"GET /slow HTTP/1.1\r\n", "POST /slow HTTP/1.1\r\nContent-Length: 100000\r\n\r\n"}) {
    SCOPED_TRACE(start);
    // Connected, and so queued, before the next client.
    Descriptor slow = Connect(forked.port());
    ASSERT_EQ(send(slow.get(), start.data(), start.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(start.size()));
    bool cut = false;
    std::thread drip([fd = slow.get(), &cut] {
      // Each byte is a header line's letter or body byte; a closed
      // connection ends the drip (after a minute, should the server never
      // cut, it ends by itself and leaves `cut` false).
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (std::chrono::steady_clock::now() < give_up) {
        if (send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
          cut = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    testing::RawResponse next =
        testing::ParseResponse(testing::RawExchange(forked.port(), "GET /next HTTP/1.1\r\n\r\n"));
    drip.join();
    EXPECT_TRUE(cut) << "the server never cut the dripping client";
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, "/next\n");
    EXPECT_EQ(ReadToEnd(slow.get()), "");  // the slow client got no answer
  }
}

// Three answers of kAnswerSize bytes, one for each way a response goes out:
// a file of the static location, a handler that sends by itself (as the
// upload sends the stored file back) and the exception hook's page (as the
// error page). "/next" answers with its path. The service's lines go to the
// file `log`.
constexpr size_t kAnswerSize = 8 << 20;
const char* const kLargeAnswers[] = {"/images/big.bin", "/own", "/fail"};

void ServeLargeAnswers(HttpService& service, const std::string& folder, const std::string& log) {
  service.SetLogWriter([log](const std::string& line) {
    WriteFile(log, (FileExists(log) ? ReadFile(log) : "") + line + "\n");
  });
  // Half a MiB a second over windows of one second: long enough that a
  // reader that keeps pace is not cut by a stall of a loaded machine.
  ReadLimits limits;
  limits.response_window = std::chrono::milliseconds(1000);
  limits.response_rate = 512 * 1024;
  service.SetReadLimits(limits);
  service.SetExceptionHook([](Response& response, const std::exception&, bool&) {
    response.AddLine(std::string(kAnswerSize - 1, 'h'));
    response.SendContent();
  });
  service.RegisterFileLocation("images", folder + "images/");
  service.RegisterRoute(
      "/own",
      [](Request&, Response& response) {
        response.SetContent(std::string(kAnswerSize - 1, 'o'));
        response.SendContent();
      },
      false);
  service.RegisterRoute(
      "/fail", [](Request&, Response&) { throw Failure("failed"); }, false);
  service.RegisterRoute(
      "/", [](Request& request, Response& response) { response.AddLine(request.URL); }, true);
}

// Empties the log once the service has served every connection before.
void LogFromNowOn(int port, const std::string& log) {
  ASSERT_EQ(testing::ParseResponse(testing::RawExchange(port, "GET /next HTTP/1.1\r\n\r\n")).body,
            "/next\n");
  std::filesystem::remove(log);
}

// What a paced reader got: the bytes, and whether the server closed or
// reset the connection (rather than the reader giving up).
struct PacedRead {
  uint64_t got = 0;
  bool closed = false;
};

// Asks for `target` with a receive buffer of `receive_buffer` bytes and reads
// the answer at `rate` bytes a second on average (catching up after any
// delay) until the server closes or resets the connection, or for at most a
// minute should it never do so. Calls `answer_began`, when set, once the
// first bytes of the answer have arrived.
PacedRead ReadAtPace(int port, const std::string& target, int receive_buffer, uint64_t rate,
                     const std::function<void()>& answer_began = {}) {
  Descriptor client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  setsockopt(client.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET " + target + " HTTP/1.1\r\n\r\n";
  EXPECT_EQ(send(client.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(64 * 1024);
  PacedRead read;
  for (;;) {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > std::chrono::minutes(1)) return read;
    uint64_t due = static_cast<uint64_t>(static_cast<double>(rate) * elapsed.count());
    if (read.got >= due) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the reader's own pace
      continue;
    }
    ssize_t n =
        recv(client.get(), buffer.data(), std::min<uint64_t>(buffer.size(), due - read.got), 0);
    if (n <= 0) {
      read.closed = true;
      return read;
    }
    if (read.got == 0 && answer_began) answer_began();
    read.got += static_cast<uint64_t>(n);
  }
}

// A client that takes each answer at an eighth of the pace is cut with one
// log line, whichever way the answer goes out, and a second client that
// waits behind it meanwhile is served.
TEST(HttpServiceRunTest, SlowReaderIsCutAndTheNextOneServed) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() + "images");
  WriteFile(folder.path() + "images/big.bin", std::string(kAnswerSize, 'f'));
  const std::string log = folder.path() + "service.log";
  ForkedService forked(
      [&](HttpService& service) { ServeLargeAnswers(service, folder.path(), log); });
  ASSERT_TRUE(forked.Listening());
  LogFromNowOn(forked.port(), log);
  for (const char* target : kLargeAnswers) {
    SCOPED_TRACE(target);
    std::promise<void> began;
    std::future<void> slow_began = began.get_future();
    PacedRead slow_read;
    std::thread slow([&] {
      slow_read = ReadAtPace(forked.port(), target, 4096, 64 * 1024, [&] { began.set_value(); });
    });
    // The next client connects only once the slow one is being answered, so
    // it is served only if the slow one is cut.
    const bool slow_first =
        slow_began.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    testing::RawResponse next =
        testing::ParseResponse(testing::RawExchange(forked.port(), "GET /next HTTP/1.1\r\n\r\n"));
    slow.join();
    EXPECT_TRUE(slow_first) << "the slow reader's answer never began";
    EXPECT_TRUE(slow_read.closed) << "the server never cut the slow reader";
    EXPECT_LT(slow_read.got, kAnswerSize);
    EXPECT_EQ(next.body, "/next\n");
    EXPECT_EQ(FileExists(log) ? ReadFile(log) : "",
              "Error (HttpError) handling request : Response taken slower than 524288 bytes/s "
              "over 1000 ms\n");
    std::filesystem::remove(log);
  }
}

// A client that takes the answer at eight times the pace gets all of it,
// though the kernel holds megabytes of it at a time and reports room late;
// once through a file and once through the handler's own lines.
TEST(HttpServiceRunTest, ReaderThatKeepsThePaceIsNeverCut) {
  testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() + "images");
  WriteFile(folder.path() + "images/big.bin", std::string(kAnswerSize, 'f'));
  const std::string log = folder.path() + "service.log";
  ForkedService forked(
      [&](HttpService& service) { ServeLargeAnswers(service, folder.path(), log); });
  ASSERT_TRUE(forked.Listening());
  LogFromNowOn(forked.port(), log);
  for (const char* target : {"/images/big.bin", "/own"}) {
    SCOPED_TRACE(target);
    PacedRead read = ReadAtPace(forked.port(), target, 64 * 1024, 4 << 20);
    EXPECT_TRUE(read.closed);
    EXPECT_GT(read.got, kAnswerSize);  // the answer and its head
    EXPECT_EQ(FileExists(log) ? ReadFile(log) : "", "");
  }
}

// A large body at the speed of the connection keeps the pace over windows
// of a second.
TEST(HttpServiceRunTest, LargeUploadNeedsLittleMemory) {
  testing::TempFolder folder;
  ForkedService forked([&folder](HttpService& service) {
    service.SetReadLimits({std::chrono::seconds(30), std::chrono::seconds(1), 16384});
    service.RegisterRoute(
        "/",
        [&folder](Request& request, Response& response) {
          rusage usage{};
          getrusage(RUSAGE_SELF, &usage);
          response.AddLine(std::to_string(usage.ru_maxrss));
          for (const UploadedFile& file : request.Files) {
            response.AddLine(file.FileName + " " + std::to_string(file.Size));
            file.StoreAs(folder.path() + "stored.bin");
          }
        },
        true);
  });
  ASSERT_TRUE(forked.Listening());
  std::string small, large;
  SendUpload(forked.port(), 10, small);
  const uint64_t size = uint64_t{256} << 20;
  SendUpload(forked.port(), size, large);
  long peak_kib = forked.Stop();
  Lines before = SplitLines(testing::ParseResponse(small).body);
  Lines after = SplitLines(testing::ParseResponse(large).body);
  ASSERT_EQ(before.size(), 2u) << small;
  EXPECT_EQ(before[1], "big.bin 10");
  ASSERT_EQ(after.size(), 2u) << large;
  EXPECT_EQ(after[1], "big.bin " + std::to_string(size));
  // Growth over what the child had before the upload, in KiB.
  EXPECT_LT(peak_kib - std::stol(before[0]), 16 * 1024) << peak_kib << " " << before[0];
}

}  // namespace
}  // namespace tavimo
