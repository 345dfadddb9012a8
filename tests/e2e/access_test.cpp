// Access control through the real binary: first-run registration, Basic
// authentication, "/upload" and the error page, over raw bytes on loopback.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/sqlite_connection.h"
#include "server/access/password_cipher.h"
#include "support/test_server.h"

namespace tavimo::testing {
namespace {

// The whole head of a refusal: the tests compare it byte for byte, so any change to the header
// order, the realm or the Connection line makes them fail.
const char kChallengeHead[] =
    "HTTP/1.1 401 Unauthorized\r\nStatus: 401 OK\r\nContent-Type: text/html\r\n"
    "WWW-Authenticate: Basic realm=\"SECRET AREA\"\r\nConnection: close";

// An urlencoded body of two fields, user name and password; names and values all pass through
// Encode, so spaces and non-ASCII text survive the form encoding.
std::string RegistrationForm(const std::string& user, const std::string& password) {
  return Encode("管理者名") + "=" + Encode(user) + "&" + Encode("パスワード") + "=" +
         Encode(password);
}

struct FilePart {
  std::string file_name;
  std::string content;
};

// A complete POST whose multipart body has one part named "input" per FilePart, in the given
// order; Content-Length counts only the body, and an empty authorization leaves that header out.
std::string MultipartUpload(const std::string& target, const std::vector<FilePart>& parts,
                            const std::string& authorization) {
  // The boundary must not occur inside any part's content; none of the test contents contains it.
  const std::string boundary = "----tavimoBoundary7MA4YWxk";
  std::string body;
  for (const FilePart& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"input\"; filename=\"" +
            part.file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + part.content +
            "\r\n";
  }
  // The final delimiter, ending in two dashes, closes the multipart body after the last part.
  body += "--" + boundary + "--\r\n";
  std::string request = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n";
  if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
  return request + "Content-Type: multipart/form-data; boundary=" + boundary +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Lowers this process's limit of open descriptors while it lives; a server
// started meanwhile keeps the lower limit.
class DescriptorLimit {
 public:
  // Only the soft limit changes, and only downward: DescriptorLimit(64) under a soft limit of 1024
  // sets 64, under 32 keeps 32; the hard limit stays, so the destructor can raise the soft one
  // back.
  explicit DescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(limit, saved_.rlim_cur);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  // A copy would put the saved limit back when it is destroyed, possibly while the original still
  // needs the lower one.
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

class AccessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing to stop when no server was started, as after GTEST_SKIP or when a test already
    // stopped and dropped it.
    if (server_ == nullptr) return;
    server_->Stop();
    // The server's stderr is printed with the failure, so the sanitizer report shows in the test
    // output.
    EXPECT_FALSE(server_->SanitizerReported()) << server_->Stderr();
  }

  // Starts a fresh server process on the folder (a restart when one ran).
  void StartServer() {
    // The old process is stopped and checked first; the new one runs on the same folder, so the
    // database written before the restart is what it sees.
    if (server_ != nullptr) TearDown();
    server_ = std::make_unique<TestServer>(folder_.path());
    ASSERT_TRUE(server_->Start()) << server_->Stderr();
  }

  RawResponse Exchange(const std::string& request) { return ParseResponse(server_->Send(request)); }

  std::string Path(const std::string& name) const { return folder_.path() + name; }

  // The stored form of a password on this machine: the expectations follow
  // whatever hardware address the machine reports.
  std::string Stored(const std::string& password) {
    // The phrase comes from GeneratePhrase in this process, so rows written with it match only
    // while the server derives the same phrase; the private-network tests rely on that breaking.
    return EncodeStringBase64(EncryptString(password, phrase_));
  }

  // An empty phrase means no address was found, and the tests that store passwords skip.
  bool MachineHasPhrase() const { return !phrase_.empty(); }

  // Besides alice, the rows cover a password holding a colon, an empty group, a NULL group and the
  // text 'null' as group; CredentialsDecideWhoMayUpload admits all but the last.
  void CreateUsers() {
    ExecScript(Path("VADoda.db"),
               "CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属);\n"
               "INSERT INTO 利用者情報 VALUES ('alice', '" +
                   Stored("pw") +
                   "', '営業');\n"
                   "INSERT INTO 利用者情報 VALUES ('colon', '" +
                   Stored("a:b") +
                   "', '営業');\n"
                   "INSERT INTO 利用者情報 VALUES ('empty', '" +
                   Stored("pw") +
                   "', '');\n"
                   "INSERT INTO 利用者情報 VALUES ('nullgroup', '" +
                   Stored("pw") +
                   "', NULL);\n"
                   "INSERT INTO 利用者情報 VALUES ('textnull', '" +
                   Stored("pw") + "', 'null');\n");
  }

  // Declared first, so it is set before the folder; server_ comes last and is destroyed first,
  // before the folder it runs in goes away.
  const std::string phrase_ = GeneratePhrase();
  TempFolder folder_;
  std::unique_ptr<TestServer> server_;
};

TEST_F(AccessTest, NewInstallationRegistersItsAdministratorAndServesUploadsAfterRestart) {
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  std::filesystem::create_directory(Path("menu"));
  WriteFile(Path("menu/index.html"), "<p>ようこそ</p>\r\n");
  StartServer();

  RawResponse form = Exchange(GetRequest("/start?step=1"));
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("<form action=\"/start?step=1\" method=\"POST\">\n"), std::string::npos);

  // With no users the first submission registers its sender: one row with the stored password and
  // a fixed group, answered by a challenge with an empty body.
  RawResponse first = Exchange(PostForm("/start?step=1", RegistrationForm("管理者", "秘密 pw")));
  EXPECT_EQ(first.head, kChallengeHead);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(QueryRows(Path("VADoda.db"), "SELECT * FROM 利用者情報"),
            std::vector<std::string>{"管理者|" + Stored("秘密 pw") + "|Web管理者"});

  const std::string admin = BasicCredentials("管理者", "秘密 pw");
  // The same form sent with the new credentials is served the menu page instead; the file's CRLF
  // line end comes back as a bare LF.
  RawResponse second =
      Exchange(PostForm("/start?step=1", RegistrationForm("管理者", "秘密 pw"), admin));
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.body, "<p>ようこそ</p>\n");

  // Once a user exists, another registration, even posted to "/", adds no row.
  RawResponse other = Exchange(PostForm("/", RegistrationForm("other", "x"), admin));
  EXPECT_EQ(other.body, "<p>ようこそ</p>\n");
  EXPECT_EQ(QueryRows(Path("VADoda.db"), "SELECT count(*) FROM 利用者情報"),
            std::vector<std::string>{"1"});

  // The upload runs in a new process, so the administrator must have been read back from the
  // database file; Content-Length 20 is 7 bytes of "content", 2 of CRLF and 11 of "of the file".
  StartServer();
  RawResponse upload =
      Exchange(MultipartUpload("/upload", {{"photo.txt", "content\r\nof the file"}}, admin));
  EXPECT_EQ(upload.head,
            "HTTP/1.1 200 OK\r\nStatus: 200 OK\r\nContent-Length: 20\r\n"
            "Content-Type: application/octet-stream\r\n"
            "Content-Disposition: attachment; filename=photo.txt");
  EXPECT_EQ(upload.body, "content\r\nof the file");
  EXPECT_EQ(Exchange(GetRequest("/images/photo.txt")).body, "content\r\nof the file");
}

TEST_F(AccessTest, FirstSubmissionCopiesTheTemplate) {
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  ExecScript(Path("VADoda_Init.db"), "CREATE TABLE SQL(名称);\nINSERT INTO SQL VALUES ('x');\n");
  StartServer();
  // A first submission with no users is answered 401 and builds VADoda.db from the template file:
  // its SQL table and row appear beside the new user row.
  EXPECT_EQ(Exchange(PostForm("/", RegistrationForm("admin", "pw"))).status, 401);
  EXPECT_EQ(QueryRows(Path("VADoda.db"), "SELECT * FROM SQL"), std::vector<std::string>{"x"});
  EXPECT_EQ(QueryRows(Path("VADoda.db"), "SELECT 名前, 所属 FROM 利用者情報"),
            std::vector<std::string>{"admin|Web管理者"});
}

TEST_F(AccessTest, CredentialsDecideWhoMayUpload) {
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  CreateUsers();
  StartServer();
  // The scheme name is case-sensitive but may be followed by a tab, user names are case-sensitive,
  // and a group stored as the text 'null' is refused while NULL or empty is admitted.
  const struct {
    std::string authorization;
    bool admitted;
  } cases[] = {
      {BasicCredentials("alice", "pw"), true},
      {"Basic\t" + EncodeStringBase64("alice:pw"), true},
      {"basic " + EncodeStringBase64("alice:pw"), false},
      {BasicCredentials("alice", "wrong"), false},
      {BasicCredentials("Alice", "pw"), false},
      {BasicCredentials("colon", "a:b"), true},  // the second colon is the password's
      {BasicCredentials("empty", "pw"), true},
      {BasicCredentials("nullgroup", "pw"), true},
      {BasicCredentials("textnull", "pw"), false},
      {"", false},
  };
  for (const auto& c : cases) {
    // The header is printed with any failure, since every case runs inside this one test.
    SCOPED_TRACE(c.authorization);
    RawResponse response = Exchange(GetRequest("/upload?x=1", c.authorization));
    if (c.admitted) {
      EXPECT_EQ(response.status, 200);
      EXPECT_NE(response.body.find("<form id=\"form\" action=\"/upload?x=1\" method=\"POST\" "
                                   "enctype=\"multipart/form-data\">"),
                std::string::npos);
    } else {
      // Wrong credentials get the same challenge as missing ones.
      EXPECT_EQ(response.head, kChallengeHead);
      EXPECT_EQ(response.body, "");
    }
  }
}

// A file part is let go as soon as a later one carries a file, so an upload
// of many more file parts than the server may open descriptors stores the
// last one. Parts of one byte end before their file is needed, longer ones
// need it while they arrive.
TEST_F(AccessTest, UploadOfMoreFilePartsThanDescriptorsStoresTheLast) {
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  CreateUsers();
  {
    // The lower limit lasts only while the server starts; the server keeps 64 and this process
    // gets its own limit back at the end of the block.
    DescriptorLimit limit(64);
    StartServer();
  }
  std::vector<FilePart> parts;
  // 200 parts alternate between one-byte and longer contents, far more than 64 descriptors could
  // hold open at once.
  for (int i = 0; i < 200; ++i) {
    parts.push_back({"part" + std::to_string(i) + ".txt", i % 2 == 0 ? "x" : "longer part"});
  }
  parts.push_back({"last.txt", "the last part"});
  // An empty file part after it does not replace the last one with content, so last.txt is stored
  // and returned.
  parts.push_back({"empty.txt", ""});
  RawResponse upload = Exchange(MultipartUpload("/upload", parts, BasicCredentials("alice", "pw")));
  EXPECT_EQ(upload.status, 200);
  EXPECT_EQ(upload.body, "the last part");
  EXPECT_EQ(ReadFile(Path("images/last.txt")), "the last part");
}

TEST_F(AccessTest, UploadStoresTheLastFilePartUnderItsLastNameComponent) {
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  CreateUsers();
  StartServer();
  const std::string alice = BasicCredentials("alice", "pw");

  RawResponse two = Exchange(
      MultipartUpload("/upload", {{"first.txt", "one"}, {"dir/sub/second.txt", "two"}}, alice));
  EXPECT_EQ(two.body, "two");
  EXPECT_NE(two.head.find("Content-Disposition: attachment; filename=second.txt"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Path("images/second.txt")), "two");
  EXPECT_FALSE(FileExists(Path("images/first.txt")));

  // An upload whose only file is empty stores nothing and answers with the upload form again.
  RawResponse empty = Exchange(MultipartUpload("/upload", {{"empty.txt", ""}}, alice));
  EXPECT_NE(empty.body.find("<input type=\"file\" name=\"input\" />"), std::string::npos);
  EXPECT_FALSE(FileExists(Path("images/empty.txt")));

  // A name ending in a slash has no last component to store under; the error page shows it escaped
  // and holds no raw markup.
  RawResponse refused = Exchange(MultipartUpload("/upload", {{"dir/<i>x</i>/", "abc"}}, alice));
  EXPECT_EQ(refused.status, 200);
  EXPECT_NE(refused.body.find("<title>SQLite実行エラー</title>"), std::string::npos);
  EXPECT_NE(refused.body.find("&quot;dir/&lt;i&gt;x&lt;/i&gt;/&quot;"), std::string::npos)
      << refused.body;
  EXPECT_EQ(refused.body.find("<i>"), std::string::npos);

  // Without credentials the upload is challenged and nothing is written.
  RawResponse stranger = Exchange(MultipartUpload("/upload", {{"s.txt", "abc"}}, ""));
  EXPECT_EQ(stranger.status, 401);
  EXPECT_FALSE(FileExists(Path("images/s.txt")));
}

TEST_F(AccessTest, DefinitionsDatabaseWithoutUserTableGivesTheErrorPage) {
  // A database lacking the user table: without credentials the request is still challenged, and
  // with them the lookup fails and gives the error page, status 200.
  ExecScript(Path("VADoda.db"), "CREATE TABLE other(x);\n");
  StartServer();
  EXPECT_EQ(Exchange(GetRequest("/upload")).status, 401);
  RawResponse failed = Exchange(GetRequest("/upload", BasicCredentials("alice", "pw")));
  EXPECT_EQ(failed.status, 200);
  EXPECT_NE(failed.body.find("    エラー内容：<hr>TSQLite3Connection : no such table: "
                             "利用者情報<hr>\n"),
            std::string::npos)
      << failed.body;
}

// Brings the loopback interface of the calling thread's network namespace up.
bool LoopbackUp() {
  // A datagram socket needs no peer and serves only as a handle for the interface ioctls.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The current flags are read first and IFF_UP added, so setting them keeps the others; when the
  // read fails the set is skipped and false returned.
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// Runs `body` on a thread of its own in a fresh network namespace, where
// only loopback exists; the server it starts inherits that namespace.
void InPrivateNetwork(const std::function<void()>& body) {
  // unshare with CLONE_NEWNET moves only the calling thread, hence a thread of its own; capturing
  // body by reference holds because join waits before returning.
  std::thread thread([&] {
    // A failed ASSERT returns from the lambda only, skipping body; the failure is still recorded
    // for the test.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    ASSERT_TRUE(LoopbackUp());
    // An empty phrase confirms the namespace offers no interface address the phrase could come
    // from.
    ASSERT_EQ(GeneratePhrase(), "");
    body();
  });
  thread.join();
}

TEST_F(AccessTest, MachineWithoutNetworkInterfacesAdmitsNobody) {
  if (geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
  if (!MachineHasPhrase()) GTEST_SKIP() << "this machine reports no address for eth0 or wlan0";
  // Written before entering the namespace, so the rows hold the machine's phrase while the server
  // inside derives none.
  CreateUsers();  // stored under this machine's phrase
  InPrivateNetwork([&] {
    StartServer();
    RawResponse response = Exchange(GetRequest("/upload", BasicCredentials("alice", "pw")));
    EXPECT_EQ(response.head, kChallengeHead);
    // The server is stopped and dropped inside the thread, so it ends while still in the
    // namespace, and the fixture's TearDown later finds nothing to stop.
    TearDown();
    server_.reset();
  });
}

TEST_F(AccessTest, RegistrationWithoutNetworkInterfacesStoresNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
  InPrivateNetwork([&] {
    StartServer();
    RawResponse response = Exchange(PostForm("/", RegistrationForm("admin", "pw")));
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("Enciphering the password failed, so nothing was stored."),
              std::string::npos)
        << response.body;
    TearDown();
    server_.reset();
  });
  // Read after the server stopped: registration with no phrase left no user row.
  EXPECT_TRUE(QueryRows(Path("VADoda.db"), "SELECT * FROM 利用者情報").empty());
}

}  // namespace
}  // namespace tavimo::testing
