// The request handler through the real binary as a client on another
// loopback address sees it, and the START and END lines of each output mode.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "e2e/site_fixture.h"

namespace tavimo::testing {
namespace {

// Like RawExchange, from the loopback address `source` (e.g. "127.0.0.2"),
// so that the server sees a client that is not local. Returns the empty text
// when binding or connecting fails.
std::string ExchangeFrom(const std::string& source, int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On failure the empty text goes back, and ParseResponse then gives no 200, which the remote
  // menu test reports as no connection.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(fd);
    return "";
  }
  // MSG_NOSIGNAL turns a server that already closed into an error return, where a plain send would
  // raise SIGPIPE and kill the test.
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string received;
  char buffer[65536];
  // Reads until the server closes the connection (0) or an error occurs (negative), so the whole
  // response is collected.
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
  close(fd);
  return received;
}

class RequestHandlerE2E : public Site {
 protected:
  static constexpr const char* kRemote = "127.0.0.2";

  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("shop.db"), "CREATE TABLE 商品(品名);\nINSERT INTO 商品 VALUES('りんご');\n");
    AddTemplate("一覧表", "[＠データ＠]＠SQL＠");
    AddTemplate("メニュー", "＠所属＠/＠所属＠[＠メニュー＠]＠SQL＠『今日』");
    ExecScript(Db(), "INSERT INTO メニュー VALUES('営業', 1, 1, 1, '一覧');\n");
    // The four names share one script; only the names differ, and the log test uses them to reach
    // each output mode.
    for (const char* name : {"一覧", "一覧JSON", "HTML編集", "在庫TABSET"}) {
      AddDefinition(name, "", "./shop.db", "", "", "SELECT 品名 FROM 商品;");
    }
    AddDefinition("壊れた", "", "./shop.db", "", "", "SELECT * FROM 無い表;");
    Start();
  }

  RawResponse GetFromRemote(const std::string& target) const {
    return ParseResponse(ExchangeFrom(kRemote, server_->port(), GetRequest(target, Auth())));
  }
};

TEST_F(RequestHandlerE2E, MenuPageForARemoteClientShowsTheGroupAlone) {
  const std::string menu =
      "[[\"所属\",\"親\",\"子\",\"孫\",\"名称\"],[\"営業\",\"1\",\"1\",\"1\",\"一覧\"]]";
  // For a remote client, ＠所属＠ holds the group without the address list; ＠SQL＠ stays literal and
  // 『今日』 is empty before any definition request.
  RawResponse first = GetFromRemote("/");
  ASSERT_EQ(first.status, 200) << "no connection from " << kRemote;
  EXPECT_EQ(first.body, "営業/営業" + menu + "＠SQL＠\n");

  // The menu page shows what the latest definition request left in Memory.
  GetFromRemote("/?SQL=" + Encode("一覧"));
  // Once the display request has run, the menu page shows a date where the first page showed
  // nothing.
  RawResponse second = GetFromRemote("/");
  EXPECT_TRUE(
      std::regex_match(second.body, std::regex("営業/営業\\[.*\\]＠SQL＠\\d{4}-\\d\\d-\\d\\d\n")))
      << second.body;
}

// A log entry pattern: "<T>" stands for the time with milliseconds; the rest
// is matched literally.
std::string EntryPattern(const std::string& entry) {
  // These are the ECMAScript regex metacharacters; each one is escaped, so for example "(営業)"
  // becomes "\(営業\)".
  static const std::string kSpecial = R"(\^$.|?*+()[]{})";
  std::string pattern;
  for (size_t i = 0; i < entry.size(); ++i) {
    // Three characters are consumed: i += 2 here plus the loop's ++i.
    if (entry.compare(i, 3, "<T>") == 0) {
      pattern += R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3})";
      i += 2;
    } else {
      if (kSpecial.find(entry[i]) != std::string::npos) pattern += '\\';
      pattern += entry[i];
    }
  }
  return pattern;
}

TEST_F(RequestHandlerE2E, LogHoldsStartAndEndLinesOfEveryOutputMode) {
  auto display = [&](const std::string& query) { return "/?SQL=" + query; };
  GetFromRemote(display(Encode("一覧")));
  Get(display(Encode("一覧JSON") + "&HTML=" + Encode("無い表")));
  Get(display(Encode("一覧") + "&HTML=qx7"));
  RawResponse editor = Get(display(Encode("HTML編集")));
  EXPECT_EQ(editor.body, "[＠データ＠]＠SQL＠\n") << "the template alone";
  Post(display(Encode("他")), Form({{"SQL", "一覧"}}));
  Get(display(Encode("在庫TABSET")));
  // A failing display writes its START line but no END line.
  EXPECT_TRUE(IsErrorPage(Get(display(Encode("壊れた")))));
  // The expected log has no entry for this remote menu request.
  GetFromRemote("/");
  // A request without SQL writes a START line with an empty name and no END line.
  Get("/?HTML=" + Encode("一覧表"));

  const std::string local = "ms IPAddress:127.0.0.1 User:tanaka(営業) ";
  const std::string remote = "ms IPAddress:127.0.0.2 User:tanaka(営業) ";
  const std::vector<std::string> entries = {
      "----START---- <T>" + remote + "SQL:一覧",
      "==== END ==== <T>" + remote + "HTML:一覧表\n",
      "----START---- <T>" + local + "SQL:一覧JSON",
      "==== END ==== <T>" + local + "HTML:無い表\n",
      "----START---- <T>" + local + "SQL:一覧一覧",
      "==== END ==== <T>" + local + "HTML:qx7\n",
      "----START---- <T>" + local + "SQL:HTML編集",
      "==== END ==== <T>" + local + "HTML:一覧表\n",
      "----START---- <T>" + local + "SQL:一覧他",
      "==== END ==== <T>" + local + "HTML:一覧表\n",
      "----START---- <T>" + local + "SQL:在庫TABSET",
      "==== END ==== <T>" + local + "HTML:一覧表\n",
      "----START---- <T>" + local + "SQL:壊れた",
      "----START---- <T>" + local + "SQL:",
  };
  std::string pattern;
  // END entries already end in "\n", so this newline adds the blank line that closes each
  // completed entry.
  for (const std::string& entry : entries) pattern += EntryPattern(entry) + "\n";
  std::string log = ReadFile("log.txt");
  EXPECT_TRUE(std::regex_match(log, std::regex(pattern))) << log;
}

}  // namespace
}  // namespace tavimo::testing
