// End-to-end test support: a fresh installation folder with a copy of the
// real binary named "TavimoWebSystem:<port>", started on a free port, spoken
// to over loopback with raw bytes, and stopped by its own process id.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tavimo::testing {

// A free TCP port on loopback at the moment of the call.
int FreePort();

// Whether the process `pid` holds a socket that listens on TCP `port` (in
// its own network namespace).
bool ListensOn(int pid, int port);

// Sends `bytes` to 127.0.0.1:port and returns everything received until the
// server closes the connection. Returns the empty text when connecting fails.
std::string RawExchange(int port, const std::string& bytes);

// A temporary folder removed with everything in it when the object dies.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }  // ends with "/"

 private:
  std::string path_;
};

// The plain SQLite library of this machine, as the server's search finds it.
std::string PlainSQLiteLibrary();
// Runs every statement of `script` on the database file at `path` (created
// when missing), through our own connection layer.
void ExecScript(const std::string& path, const std::string& script);
// Every row of a query on a database file, values joined by "|", read
// through `library` (plain SQLite by default) with `key` when it is not empty.
std::vector<std::string> QueryRows(const std::string& path, const std::string& sql,
                                   const std::string& key = "",
                                   const std::string& library = PlainSQLiteLibrary());
// Percent-encodes every byte but unreserved ASCII, for query and form values.
std::string Encode(const std::string& text);
// The message of the Failure that `action` raises, or "(no failure)".
std::string FailureMessage(const std::function<void()>& action);

class TestServer {
 public:
  static constexpr std::chrono::seconds kStartWait{120};
  static constexpr int kPortAttempts = 5;

  // Lays out `folder` for a server: the binary copy; "images/" and
  // "include/" when `with_folders`.
  explicit TestServer(const std::string& folder, bool with_folders = true);
  ~TestServer();  // stops the server when it runs
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Starts the binary and waits until it listens on its port, for at most
  // kStartWait. When another process took the port first, the binary is
  // renamed for another free port and started again (port() and binary()
  // change), at most kPortAttempts times in all. Returns false when the
  // process ended for another reason (its exit status in exit_status()) or
  // the wait ran out.
  // `wrapper` runs the binary under another program (e.g. {"unshare", "-n"}).
  bool Start(const std::vector<std::string>& wrapper = {});
  // Waits for the process to end (no signal sent); returns its exit status.
  int Wait();
  void Stop();
  // Sends `signal` to the process this object started (no other one).
  void Kill(int signal);

  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  const std::string& binary() const { return binary_; }
  int exit_status() const { return exit_status_; }
  std::string Stdout() const;
  std::string Stderr() const;
  // True when a sanitizer report appeared on the server's standard error.
  bool SanitizerReported() const;

  // RawExchange with this server.
  std::string Send(const std::string& bytes) const { return RawExchange(port_, bytes); }
  // The server's process id while it runs (its mount namespace is
  // /proc/<pid>/root).
  int pid() const { return pid_; }

 private:
  bool Spawn(const std::vector<std::string>& wrapper);
  // True once the process listens on the port; false when it ended first
  // (exit_status_ set, pid_ -1) or the wait ran out (pid_ kept).
  bool WaitUntilListening();
  // The process ended because another one held its port.
  bool LostThePort() const;
  void MoveToFreePort();

  std::string folder_;
  std::string binary_;
  int port_;
  int pid_ = -1;
  int exit_status_ = -1;
};

// A GET or POST request's bytes with optional Basic credentials.
std::string BasicCredentials(const std::string& user, const std::string& password);
std::string GetRequest(const std::string& target, const std::string& authorization = "");
std::string PostForm(const std::string& target, const std::string& body,
                     const std::string& authorization = "");

// Splits a raw response into the head (status line and headers) and body.
struct RawResponse {
  std::string head;
  std::string body;
  int status = 0;
};
RawResponse ParseResponse(const std::string& raw);

}  // namespace tavimo::testing
