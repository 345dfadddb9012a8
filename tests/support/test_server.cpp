/*
 * Runs the built server binary as a child process on a loopback port and talks raw HTTP to it.
 * FreePort finds a port, and TestServer copies the binary under a name that ends in ":" and that
 * port, which the server reads from its own path. Start spawns the copy, possibly behind wrapper
 * words, with stdout and stderr sent to files. It then polls /proc until the child owns a
 * listening socket on the port, and moves to a new port when another process took the old one
 * first. Other helpers open SQLite databases through a chosen library, and build Basic
 * credentials, GET and form POST requests, and parse raw responses.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/failure.h"
#include "platform/file_search.h"
#include "platform/sqlite_connection.h"

// The process environment, passed unchanged to the spawned server.
extern char** environ;

namespace tavimo::testing {
namespace fs = std::filesystem;

namespace {

int ConnectLoopback(int port) {
  // A blocking IPv4 connection to 127.0.0.1. Callers get -1 when nothing accepts on the port.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each 3 input bytes become 4 characters, and a short last group is padded with '='. Traced: "a:b"
// is 0x61 0x3A 0x62, split into 6-bit values 24, 19, 41 and 34, giving "YTpi".
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and getsockname reads it back. Closing frees the port
  // again, so another process can take it before the server binds, which Start allows for.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A port being in use is not enough: the socket must also be open in pid's own descriptor table,
// so another process listening on the same port does not count.
bool ListensOn(int pid, int port) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> sockets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(proc + "/fd", error)) {
    std::error_code gone;
    fs::path target = fs::read_symlink(entry.path(), gone);
    // Descriptors that close while being listed are skipped. Socket descriptors read as
    // "socket:[inode]".
    if (!gone) sockets.insert(target.string());
  }
  // Each line: slot, local address:port, remote address:port, state, queues,
  // timer, retransmits, uid, timeout, inode (all in hexadecimal but the
  // last four).
  std::ifstream table(proc + "/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode;
    const size_t colon = local.find(':');
    // Only the IPv4 table of the process's network namespace is read.
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
    // The local field looks like "0100007F:1F90", and the port after ':' is hexadecimal, so 1F90
    // is 8080.
    if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
    if (sockets.count("socket:[" + inode + "]") > 0) return true;
  }
  return false;
}

// Sends everything, then reads until the server closes the connection, so it returns only after
// the server ends the exchange. An unreachable port gives "", and a failed send stops sending but
// still reads what arrived.
std::string RawExchange(int port, const std::string& bytes) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return "";
  for (size_t sent = 0; sent < bytes.size();) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string received;
  char buffer[65536];
  // Reading ends when recv returns 0 because the peer closed, or a negative value on error.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
  close(fd);
  return received;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "tavimo-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place and creates the folder with owner-only access.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // The trailing '/' lets callers append file names directly, as in folder.path() + "out.bin".
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are ignored so that cleanup never throws from the destructor.
  fs::remove_all(path_, ignored);
}

std::string PlainSQLiteLibrary() {
  // Looked up once per process and reused by every later call.
  static const std::string library = GetFilePath("/usr/lib", "libsqlite3.so.*", true);
  return library;
}

// SQLiteDefaultLibrary is process-wide state, so it is switched to the plain library only for this
// connection and then set back.
void ExecScript(const std::string& path, const std::string& script) {
  std::string saved = SQLiteDefaultLibrary();
  SQLiteDefaultLibrary() = PlainSQLiteLibrary();
  auto connection = Connection::Open(path);
  std::string rest = script;
  // Runs statement by statement: our layer compiles one statement a text.
  while (true) {
    // A statement ends at ";\n" and keeps its ';'. Traced: "A;\nB;\n" runs "A;" and "B;", and the
    // empty rest is skipped as blank.
    size_t end = rest.find(";\n");
    std::string statement = end == std::string::npos ? rest : rest.substr(0, end + 1);
    if (statement.find_first_not_of(" \t\r\n") != std::string::npos) {
      connection->ExecuteDirect(statement);
    }
    if (end == std::string::npos) break;
    rest = rest.substr(end + 2);
  }
  SQLiteDefaultLibrary() = saved;
}

std::vector<std::string> QueryRows(const std::string& path, const std::string& sql,
                                   const std::string& key, const std::string& library) {
  std::string saved = SQLiteDefaultLibrary();
  SQLiteDefaultLibrary() = library;
  std::vector<std::string> rows;
  {
    std::unique_ptr<Connection> connection = Connection::Open(path, key);
    std::unique_ptr<Statement> query = connection->Prepare(sql);
    while (query->Step()) {
      std::string row;
      for (int i = 0; i < query->ColumnCount(); ++i) {
        // Columns are joined by '|', so "admin", "p" and "x" give the row "admin|p|x".
        if (i) row += '|';
        row += query->ColumnText(i);
      }
      rows.push_back(row);
    }
  }
  SQLiteDefaultLibrary() = saved;
  return rows;
}

std::string Encode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The unreserved characters of RFC 3986 stay as they are, and every other byte, including each
    // byte of a UTF-8 sequence, becomes %XX in upper-case hex: a space gives "%20" and ':' gives
    // "%3A".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Returns the Failure's message, or "(no failure)" when the action ends normally. Other exceptions
// pass through to the caller.
std::string FailureMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TestServer::TestServer(const std::string& folder, bool with_folders)
    : folder_(folder), port_(FreePort()) {
  // The port follows "TavimoWebSystem:" in the copy's name, and the server takes its port from its
  // own path.
  binary_ = folder_ + "TavimoWebSystem:" + std::to_string(port_);
  // TAVIMO_BINARY comes from the build. Each server runs its own executable copy so the name can
  // carry the port, and chmod makes that copy executable.
  fs::copy_file(TAVIMO_BINARY, binary_, fs::copy_options::overwrite_existing);
  chmod(binary_.c_str(), 0755);
  if (with_folders) {
    fs::create_directories(folder_ + "images");
    fs::create_directories(folder_ + "include");
  }
}

TestServer::~TestServer() { Stop(); }

// Another process may take the port between FreePort and the server's bind
// (a busy machine runs many servers); the server then ends at once, and it
// is started again on another free port.
bool TestServer::Start(const std::vector<std::string>& wrapper) {
  // Retries happen only for a lost port. Stops on a failed spawn, on success, on a child still
  // running after the wait, or on an exit for any other reason.
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    if (attempt > 0) MoveToFreePort();
    if (!Spawn(wrapper)) return false;
    if (WaitUntilListening()) return true;
    // pid_ is still set only when WaitUntilListening timed out with the child alive. An exit
    // leaves pid_ at -1 and sets exit_status_ for LostThePort.
    if (pid_ >= 0 || !LostThePort()) return false;
  }
  return false;
}

bool TestServer::Spawn(const std::vector<std::string>& wrapper) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams go to files beside the binary, named after it, and each start truncates them.
  posix_spawn_file_actions_addopen(&actions, 1, (binary_ + ".stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (binary_ + ".stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Wrapper words come before the binary, so argv[0] is the wrapper's program when one is given.
  // posix_spawnp searches PATH for it.
  std::vector<std::string> command = wrapper;
  command.push_back(binary_);
  std::vector<char*> argv;
  // argv points into command's strings, which stay alive until posix_spawnp returns.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On failure pid_ is -1, which Stop, Wait and Start read as no child.
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

// The server's own listening socket, not a connection that another
// process on the same port would accept as well.
bool TestServer::WaitUntilListening() {
  // Generous: a busy machine, or a build under sanitizers, starts slowly.
  const auto give_up = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < give_up) {
    int status = 0;
    // WNOHANG reaps a child that already ended without blocking. A death by signal is recorded as
    // 128 plus the signal, as shells report it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    if (ListensOn(pid_, port_)) return true;
    // Polls every 50 ms until the child listens, exits, or kStartWait runs out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TestServer::LostThePort() const {
  // Only an exit status of 0 together with the server's bind-failure line naming this port counts
  // as losing the port. Any other end stops Start.
  return exit_status_ == 0 &&
         Stdout().find("Binding of socket failed: " + std::to_string(port_)) != std::string::npos;
}

void TestServer::MoveToFreePort() {
  port_ = FreePort();
  std::string moved = folder_ + "TavimoWebSystem:" + std::to_string(port_);
  // The copy is renamed so its name carries the new port, and the next Spawn writes its output
  // files under the new name.
  fs::rename(binary_, moved);
  binary_ = moved;
}

// The status is kept, so calling again after the child was reaped returns the same value without
// waiting.
int TestServer::Wait() {
  if (pid_ < 0) return exit_status_;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_status_;
}

void TestServer::Stop() {
  if (pid_ < 0) return;
  // SIGTERM, then a blocking wait, so the destructor returns only after the child has ended.
  kill(pid_, SIGTERM);
  Wait();
}

// Sends the signal without reaping. Wait or Stop collects the exit later.
void TestServer::Kill(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string TestServer::Stdout() const { return ReadText(binary_ + ".stdout"); }
std::string TestServer::Stderr() const { return ReadText(binary_ + ".stderr"); }

bool TestServer::SanitizerReported() const {
  // Looks for AddressSanitizer-style reports and UBSan's "runtime error:" lines in the child's
  // stderr.
  std::string err = Stderr();
  return err.find("Sanitizer") != std::string::npos ||
         err.find("runtime error:") != std::string::npos;
}

std::string BasicCredentials(const std::string& user, const std::string& password) {
  // Traced: ("a", "b") gives "Basic YTpi". A colon inside user is joined in as well, so the
  // receiver splits at the first colon.
  return "Basic " + Base64(user + ":" + password);
}

std::string GetRequest(const std::string& target, const std::string& authorization) {
  // Host is always "localhost", and the request ends with a blank line and has no body.
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  return request + "\r\n";
}

std::string PostForm(const std::string& target, const std::string& body,
                     const std::string& authorization) {
  std::string request = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\n";
  // Content-Length counts bytes of body, which must already be URL-encoded, for example with
  // Encode.
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return request + body;
}

RawResponse ParseResponse(const std::string& raw) {
  RawResponse response;
  size_t end = raw.find("\r\n\r\n");
  // With no blank line, substr with npos keeps the whole text as head and the body is empty.
  response.head = raw.substr(0, end);
  response.body = end == std::string::npos ? "" : raw.substr(end + 4);
  // The status is the three characters after "HTTP/1.1 ", at offsets 9 to 11. Shorter answers
  // leave the default status.
  if (raw.size() > 12) response.status = std::atoi(raw.substr(9, 3).c_str());
  return response;
}

}  // namespace tavimo::testing
