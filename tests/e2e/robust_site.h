// The installation of the robustness tests, on top of Site: a business
// database "business.db" with table 注文, the definition 注文登録 that stores
// one row per record, templates, "images/ok.txt"; and raw socket helpers for
// clients that misbehave.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/site_fixture.h"

namespace tavimo::testing {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Waits until something exists at `path`, for at most a minute; answers
// whether it does.
inline bool Appears(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A client socket on loopback whose reads give up after `timeout_seconds`,
// so a server that never answers fails the test instead of hanging it.
class Client {
 public:
  explicit Client(int port, int timeout_seconds = 150) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{timeout_seconds, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  // Sends what the server takes; false when it stopped taking bytes.
  bool Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Tells the server that nothing more comes.
  void CloseSending() { shutdown(fd_, SHUT_WR); }
  // Everything until the server closes; `closed` tells whether it did (as
  // opposed to the read timing out).
  std::string ReceiveAll(bool* closed = nullptr) {
    std::string received;
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd_, buffer, sizeof buffer, 0)) > 0) received.append(buffer, n);
    if (closed != nullptr) *closed = n == 0 || (n < 0 && errno == ECONNRESET);
    return received;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Sends `bytes`, closes the sending side and returns the whole answer.
inline std::string SendAndClose(int port, const std::string& bytes) {
  Client client(port);
  client.Send(bytes);
  client.CloseSending();
  return client.ReceiveAll();
}

class RobustSite : public Site {
 protected:
  // Lays out the installation; the server is not started yet.
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("business.db"), "CREATE TABLE 注文(提出, 品名);");
    AddDefinition("注文登録", "", "./business.db", "",
                  "INSERT INTO 注文 VALUES('「提出」', '「品名」');",
                  "SELECT 提出, 品名 FROM 注文 ORDER BY rowid;");
    AddTemplate("一覧表", "<html>＠データ＠</html>");
    AddTemplate("SQL不明", "unknown ＠SQL＠");
    WriteBytes(Path("images/ok.txt"), "ok");
  }

  // The server still answers a plain request correctly.
  void ExpectServing() {
    RawResponse response = ParseResponse(server_->Send(GetRequest("/images/ok.txt")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
  }

  // A page-engine form submission with the user's credentials.
  std::string Submit(const Fields& fields) const { return PostForm("/", Form(fields), Auth()); }

  // Numbered records 1..count of one submission, each with its 品名.
  static Fields Records(const std::string& definition, const std::string& submission, int count) {
    Fields fields = {{"SQL", definition}, {"提出", submission}};
    for (int i = 1; i <= count; ++i) {
      fields.emplace_back("行番号:" + std::to_string(i), std::to_string(i));
      fields.emplace_back("品名:" + std::to_string(i), "item" + std::to_string(i));
    }
    return fields;
  }

  std::vector<std::string> Orders() const {
    return QueryRows(Path("business.db"), "SELECT 提出 FROM 注文 ORDER BY rowid");
  }
};

}  // namespace tavimo::testing
