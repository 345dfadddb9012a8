// The benchmarks' own client. It times raw HTTP exchanges with a server on
// loopback and runs of reference commands in one way (wall clock around the
// whole exchange or the whole child process, taken in this process), so that
// a page and the command it is compared with are measured alike. The time of
// starting a client process never enters a sample.
//
//   bench_client free-port
//   bench_client urlencode                      (stdin -> form-encoded stdout)
//   bench_client send PORT REQUEST_FILE         (response on stdout)
//   bench_client time-http [options] PORT REQUEST_FILE
//   bench_client time-exec [options] -- PROGRAM [ARGS...]
//   bench_client time-pair [--runs N] [--warmup N] A-OPTIONS -- B-OPTIONS
// options: --runs N, --warmup N, --prepare SHELL_COMMAND (run untimed before
// every run), --expect TEXT (time-http: the response must hold it),
// --stdin FILE (time-exec: the child's standard input), --any-status (the
// command's exit status is not checked: find -L ends with status 1 when it
// meets a link loop).
// The timing commands print one sample per line, in microseconds.
// time-pair times two exchanges or commands A and B side by side: each side
// is "--http PORT FILE", "--exec PROGRAM [ARGS...]" or "--start PORT PROGRAM
// [ARGS...]" with the options above (before --http / --exec / --start), A up
// to "--", B after it. --start times a server from its spawn until PORT
// accepts a connection, then stops it (untimed). Run i takes A then B
// when i is even, B then A when it is odd, so neither side always pays for
// going first; it prints one line "A_us B_us" per timed run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Responses are kept up to this size for the checks; the rest is counted only.
constexpr size_t kKeptResponse = 32u << 20;
constexpr size_t kChunk = 1u << 20;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "bench_client: " << message << "\n";
  std::exit(2);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

Fd OpenOrFail(const std::string& path, int flags) {
  Fd fd(open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (fd.get() < 0) Fail("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

// A connection to the port on loopback; false when it is refused.
bool TryConnectLoopback(int port, Fd& sock) {
  sock = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Fd ConnectLoopback(int port) {
  Fd sock;
  if (!TryConnectLoopback(port, sock))
    Fail("cannot connect to port " + std::to_string(port) + ": " + std::strerror(errno));
  fcntl(sock.get(), F_SETFL, fcntl(sock.get(), F_GETFL) | O_NONBLOCK);
  return sock;
}

struct Response {
  std::string kept;  // the first kKeptResponse bytes
  uint64_t size = 0;
};

// Reads what is there; false once the server has closed the connection.
bool ReadSome(int sock, Response& response) {
  static std::vector<char> buffer(kChunk);
  ssize_t n = recv(sock, buffer.data(), buffer.size(), 0);
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  if (n == 0) return false;
  size_t room = kKeptResponse - std::min(kKeptResponse, response.kept.size());
  response.kept.append(buffer.data(), std::min(room, static_cast<size_t>(n)));
  response.size += static_cast<uint64_t>(n);
  return true;
}

// Sends the request file while reading whatever comes back, until the server
// closes the connection. A server that answers before it has read the whole
// request (or resets) simply ends the sending.
Response Exchange(int port, const std::string& request_path) {
  Fd file = OpenOrFail(request_path, O_RDONLY);
  struct stat info {};
  fstat(file.get(), &info);
  const off_t total = info.st_size;
  off_t offset = 0;
  bool sending = total > 0;
  Fd sock = ConnectLoopback(port);
  Response response;
  for (;;) {
    pollfd p{sock.get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) Fail("poll failed");
    if (sending && (p.revents & (POLLOUT | POLLERR))) {
      ssize_t n =
          sendfile(sock.get(), file.get(), &offset, std::min<off_t>(total - offset, kChunk));
      if (n < 0 && errno != EAGAIN && errno != EINTR) sending = false;
      if (offset >= total) sending = false;
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !ReadSome(sock.get(), response)) break;
  }
  return response;
}

void CheckResponse(const Response& response, const std::string& expect) {
  bool ok = response.kept.rfind("HTTP/1.1 200", 0) == 0;
  if (ok && !expect.empty()) ok = response.kept.find(expect) != std::string::npos;
  if (ok) return;
  Fail("unexpected response (" + std::to_string(response.size) + " bytes, expected \"" + expect +
       "\"):\n" + response.kept.substr(0, 600));
}

// Starts a child with the given standard input and output; standard error
// goes to /dev/null. Returns its process id.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& stdin_path, int stdout_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) Fail("waitpid failed");
  return status;
}

void Reap(pid_t pid, const std::string& what, bool any_status = false) {
  int status = WaitStatus(pid);
  if (!any_status && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    Fail(what + " did not end with status 0");
}

// Runs the command with its standard output drained through a pipe, as the
// server reads the network tool.
void RunDrained(const std::vector<std::string>& argv, const std::string& stdin_path,
                bool any_status = false) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) Fail("pipe failed");
  Fd read_end(pipe_fds[0]);
  pid_t pid;
  {
    Fd write_end(pipe_fds[1]);
    pid = Spawn(argv, stdin_path, write_end.get());
  }
  char buffer[65536];
  while (read(read_end.get(), buffer, sizeof buffer) > 0) {
  }
  Reap(pid, argv[0], any_status);
}

// Starts a server (its output to /dev/null) and returns once its port accepts
// a connection. A refused connection on loopback costs microseconds, so it
// is tried again every 200 us: the wait adds at most that much to a sample
// and leaves the processor to the starting server.
pid_t StartUntilAccepting(const std::vector<std::string>& argv, int port) {
  Fd null_out = OpenOrFail("/dev/null", O_WRONLY);
  const pid_t pid = Spawn(argv, "/dev/null", null_out.get());
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  Fd probe;
  while (!TryConnectLoopback(port, probe)) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) Fail(argv[0] + " ended before its port accepted");
    if (std::chrono::steady_clock::now() > give_up) {
      kill(pid, SIGKILL);
      WaitStatus(pid);
      Fail(argv[0] + " did not accept on port " + std::to_string(port) + " within a minute");
    }
    usleep(200);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  WaitStatus(pid);
}

void RunShell(const std::string& command) {
  Reap(Spawn({"/bin/sh", "-c", command}, "/dev/null", -1), "prepare command");
}

struct Options {
  int runs = 1;
  int warmup = 0;
  std::string prepare;
  std::string expect;
  std::string stdin_path = "/dev/null";
  bool any_status = false;
  std::vector<std::string> rest;
};

int ToInt(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 1000000) Fail("bad number " + text);
  return static_cast<int>(value);
}

// Takes the options up to "--" or the first word that is none; the words
// after them are the command's own.
Options ParseOptions(int argc, char** argv, int first) {
  Options options;
  std::vector<std::string> words(argv + first, argv + argc);
  size_t i = 0;
  auto value = [&]() -> std::string {
    if (i + 1 >= words.size()) Fail("missing value of " + words[i]);
    return words[++i];
  };
  for (; i < words.size() && words[i].rfind("--", 0) == 0; ++i) {
    const std::string name = words[i];
    if (name == "--") {
      ++i;
      break;
    }
    if (name == "--runs") {
      options.runs = ToInt(value());
    } else if (name == "--warmup") {
      options.warmup = ToInt(value());
    } else if (name == "--prepare") {
      options.prepare = value();
    } else if (name == "--expect") {
      options.expect = value();
    } else if (name == "--stdin") {
      options.stdin_path = value();
    } else if (name == "--any-status") {
      options.any_status = true;
    } else {
      Fail("unknown option " + name);
    }
  }
  options.rest.assign(words.begin() + static_cast<long>(i), words.end());
  return options;
}

// Runs `once` warmup + runs times, timing each run but not its preparation,
// and prints the samples of the timed runs.
template <typename Once>
void TimeRuns(const Options& options, Once once) {
  std::vector<int64_t> samples;
  for (int i = 0; i < options.warmup + options.runs; ++i) {
    if (!options.prepare.empty()) RunShell(options.prepare);
    auto start = std::chrono::steady_clock::now();
    once();
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (i >= options.warmup)
      samples.push_back(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  }
  for (int64_t s : samples) std::printf("%lld\n", static_cast<long long>(s));
}

int FreePort() {
  Fd sock(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  if (bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(sock.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("cannot find a free port");
  return ntohs(address.sin_port);
}

// Form encoding as a browser sends it: unreserved bytes stay, the blank
// becomes "+", everything else a percent escape.
void UrlEncode() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  int c;
  while ((c = std::getchar()) != EOF) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int Usage();

// One side of a time-pair: an HTTP exchange, a command or a server start,
// with its options.
struct Side {
  enum Kind { kHttp, kExec, kStart };
  Options options;
  Kind kind = kExec;
  int port = 0;
  std::string request;
  std::vector<std::string> command;
};

bool IsSideKind(const std::string& word) {
  return word == "--http" || word == "--exec" || word == "--start";
}

// Parses "[options] --http PORT FILE", "[options] --exec PROGRAM ARGS..." or
// "[options] --start PORT PROGRAM ARGS...".
Side ParseSide(std::vector<std::string> words) {
  Side side;
  size_t i = 0;
  for (; i < words.size() && !IsSideKind(words[i]); ++i) {
  }
  if (i == words.size()) Fail("time-pair: a side needs --http, --exec or --start");
  std::vector<std::string> option_words(words.begin(), words.begin() + static_cast<long>(i));
  std::vector<char*> argv;
  for (auto& w : option_words) argv.push_back(w.data());
  side.options = ParseOptions(static_cast<int>(argv.size()), argv.data(), 0);
  std::vector<std::string> rest(words.begin() + static_cast<long>(i) + 1, words.end());
  if (words[i] == "--http") {
    if (rest.size() != 2) Fail("time-pair: --http PORT FILE");
    side.kind = Side::kHttp;
    side.port = ToInt(rest[0]);
    side.request = rest[1];
  } else if (words[i] == "--start") {
    if (rest.size() < 2) Fail("time-pair: --start PORT PROGRAM [ARGS...]");
    side.kind = Side::kStart;
    side.port = ToInt(rest[0]);
    side.command.assign(rest.begin() + 1, rest.end());
  } else {
    if (rest.empty()) Fail("time-pair: --exec PROGRAM [ARGS...]");
    side.command = rest;
  }
  return side;
}

int64_t TimeSide(const Side& side) {
  if (!side.options.prepare.empty()) RunShell(side.options.prepare);
  pid_t server = -1;
  auto start = std::chrono::steady_clock::now();
  switch (side.kind) {
    case Side::kHttp:
      CheckResponse(Exchange(side.port, side.request), side.options.expect);
      break;
    case Side::kExec:
      RunDrained(side.command, side.options.stdin_path, side.options.any_status);
      break;
    case Side::kStart:
      server = StartUntilAccepting(side.command, side.port);
      break;
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (server > 0) Stop(server);
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

int TimePair(int argc, char** argv) {
  std::vector<std::string> words(argv + 2, argv + argc);
  int runs = 1, warmup = 0;
  size_t i = 0;
  for (; i + 1 < words.size(); i += 2) {
    if (words[i] == "--runs") {
      runs = ToInt(words[i + 1]);
    } else if (words[i] == "--warmup") {
      warmup = ToInt(words[i + 1]);
    } else {
      break;
    }
  }
  auto split = std::find(words.begin() + static_cast<long>(i), words.end(), "--");
  if (split == words.end()) return Usage();
  const Side a = ParseSide({words.begin() + static_cast<long>(i), split});
  const Side b = ParseSide({split + 1, words.end()});
  std::vector<std::pair<int64_t, int64_t>> samples;
  for (int run = 0; run < warmup + runs; ++run) {
    int64_t a_us, b_us;
    if (run % 2 == 0) {
      a_us = TimeSide(a);
      b_us = TimeSide(b);
    } else {
      b_us = TimeSide(b);
      a_us = TimeSide(a);
    }
    if (run >= warmup) samples.emplace_back(a_us, b_us);
  }
  for (auto [a_us, b_us] : samples)
    std::printf("%lld %lld\n", static_cast<long long>(a_us), static_cast<long long>(b_us));
  return 0;
}

int Usage() {
  std::cerr << "usage: bench_client free-port | urlencode | send PORT FILE |\n"
               "       time-http [options] PORT FILE | time-exec [options] -- PROGRAM ARGS... |\n"
               "       time-pair [--runs N] [--warmup N] A-SIDE -- B-SIDE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "free-port") {
    std::printf("%d\n", FreePort());
  } else if (command == "urlencode") {
    UrlEncode();
  } else if (command == "send" && argc == 4) {
    Response response = Exchange(ToInt(argv[2]), argv[3]);
    std::fwrite(response.kept.data(), 1, response.kept.size(), stdout);
  } else if (command == "time-http") {
    Options options = ParseOptions(argc, argv, 2);
    if (options.rest.size() != 2) return Usage();
    int port = ToInt(options.rest[0]);
    TimeRuns(options, [&] { CheckResponse(Exchange(port, options.rest[1]), options.expect); });
  } else if (command == "time-pair") {
    return TimePair(argc, argv);
  } else if (command == "time-exec") {
    Options options = ParseOptions(argc, argv, 2);
    if (options.rest.empty()) return Usage();
    TimeRuns(options, [&] { RunDrained(options.rest, options.stdin_path, options.any_status); });
  } else {
    return Usage();
  }
  return 0;
}
