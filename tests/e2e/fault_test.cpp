// Faults around the real binary: a request log that cannot be written, a full
// disk under "images", a business database that is no database or that
// another process reads while a submission commits, and the server killed in
// the middle of a multi-record submission. The server answers as the system defines and
// goes on serving, and no submission is half stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/robust_site.h"

namespace tavimo::testing {
namespace {

namespace fs = std::filesystem;

// Each record costs the database a moment, so a kill lands between records.
constexpr const char* kSlowRecord =
    "INSERT INTO 注文 VALUES('「提出」', '「品名」'); "
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
    "SELECT count(*) FROM c;";

class FaultTest : public RobustSite {
 protected:
  void SetUp() override {
    RobustSite::SetUp();
    if (IsSkipped()) return;
    AddDefinition("遅い登録", "", "./business.db", "", kSlowRecord, "SELECT count(*) FROM 注文;");
    AddDefinition("壊れ", "", "./garbage.db", "", "INSERT INTO t VALUES('「品名」');",
                  "SELECT v FROM t;");
  }

  // Another process's read transaction on "business.db", holding the file's
  // shared lock until the connection commits or goes.
  std::unique_ptr<Connection> StartReader() {
    std::string saved = SQLiteDefaultLibrary();
    SQLiteDefaultLibrary() = PlainSQLiteLibrary();
    std::unique_ptr<Connection> reader = Connection::Open(Path("business.db"));
    SQLiteDefaultLibrary() = saved;
    reader->ExecuteDirect("BEGIN");
    reader->ExecuteDirect("SELECT count(*) FROM 注文");
    return reader;
  }

  // Replaces the server by a fresh one on the same installation.
  void Restart() {
    EXPECT_FALSE(server_->SanitizerReported()) << server_->Stderr();
    server_ = std::make_unique<TestServer>(Path(""));
    Start();
  }
};

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(FaultTest, UnwritableLogEndsTheRequestAndItsLinesGoOutWithTheNextWrite) {
  Start();
  fs::create_directory(Path("log.txt"));  // rewriting the file now fails

  RawResponse failed =
      ParseResponse(server_->Send(Submit({{"SQL", "注文登録"}, {"提出", "first"}, {"品名", "a"}})));
  EXPECT_EQ(failed.status, 200);
  EXPECT_TRUE(IsErrorPage(failed)) << failed.body;
  EXPECT_TRUE(Orders().empty());
  ExpectServing();

  fs::remove(Path("log.txt"));
  RawResponse served = ParseResponse(
      server_->Send(Submit({{"SQL", "注文登録"}, {"提出", "second"}, {"品名", "b"}})));
  EXPECT_EQ(served.status, 200);
  EXPECT_FALSE(IsErrorPage(served)) << served.body;
  EXPECT_EQ(Orders(), std::vector<std::string>{"second"});

  std::string log = ReadFile("log.txt");
  EXPECT_EQ(CountOf(log, "----START---- "), 2u) << log;
  EXPECT_EQ(CountOf(log, "==== END ==== "), 1u) << log;
  EXPECT_LT(log.find("SQL:注文登録"), log.find("==== END ==== "));
}

TEST_F(FaultTest, FullDiskForAnUploadEndsWithTheErrorPageAndTheServerGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs as images/";
  // A private mount namespace: the small file system exists for the server
  // alone and disappears with it.
  std::string images = Path("images");
  if (!server_->Start({"unshare", "-m", "--propagation", "private", "sh", "-c",
                       "mount -t tmpfs -o size=64k tavimo-test '" + images + "' && printf ok > '" +
                           images + "/ok.txt' && exec \"$0\""})) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << server_->Stderr();
  }

  auto upload = [&](const std::string& name, const std::string& content) {
    return PostMultipart("/upload", {{"input", content, name}});
  };
  // What the server sees under images/ in its own mount namespace.
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(server_->pid()) + "/root" + images)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ASSERT_EQ(upload("keep.bin", "old bytes").body, "old bytes");
  for (const std::string name : {"keep.bin", "big.bin"}) {
    RawResponse full = upload(name, std::string(200 * 1024, 'x'));
    EXPECT_EQ(full.status, 200);
    EXPECT_TRUE(IsErrorPage(full)) << full.body.substr(0, 300);
    EXPECT_NE(full.body.find("No space left on device"), std::string::npos);
  }
  EXPECT_EQ(ParseResponse(server_->Send(GetRequest("/images/keep.bin"))).body, "old bytes");
  EXPECT_EQ(ParseResponse(server_->Send(GetRequest("/images/big.bin"))).status, 404);
  EXPECT_EQ(entries(), (std::vector<std::string>{"keep.bin", "ok.txt"}));
  ExpectServing();

  // The page engine's file store meets the same full disk before any record
  // runs, so nothing of the submission is stored.
  RawResponse stored = PostMultipart(
      "/",
      {{"SQL", "注文登録"}, {"提出", "file"}, {"ファイル", std::string(200 * 1024, 'y'), "x.bin"}});
  EXPECT_EQ(stored.status, 200);
  EXPECT_TRUE(IsErrorPage(stored)) << stored.body.substr(0, 300);
  EXPECT_TRUE(Orders().empty());

  EXPECT_EQ(entries(), (std::vector<std::string>{"keep.bin", "ok.txt"}));

  RawResponse small = upload("big.bin", "small");
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "small");
  ExpectServing();
}

TEST_F(FaultTest, BusinessDatabaseThatIsNoDatabaseEndsWithTheErrorPage) {
  std::string garbage;
  for (int i = 0; i < 200; ++i) garbage += "this is no database, line " + std::to_string(i) + "\n";
  WriteBytes(Path("garbage.db"), garbage);
  Start();

  const std::string requests[] = {
      GetRequest("/?SQL=" + Encode("壊れ"), Auth()),
      Submit({{"SQL", "壊れ"}, {"品名", "a"}}),
  };
  for (const std::string& request : requests) {
    RawResponse response = ParseResponse(server_->Send(request));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(IsErrorPage(response)) << response.body;
    EXPECT_NE(response.body.find("TSQLite3Connection"), std::string::npos) << response.body;
    ExpectServing();
  }
  EXPECT_EQ(ReadFile("garbage.db"), garbage);
}

TEST_F(FaultTest, CommitWaitsForAReaderThatFinishesInTime) {
  Start();
  std::unique_ptr<Connection> reader = StartReader();
  Client client(server_->port());
  ASSERT_TRUE(client.Send(Submit({{"SQL", "注文登録"}, {"提出", "waited"}, {"品名", "a"}})));
  // The journal shows that the record is written; the commit now waits for
  // the reader to let go of the file.
  std::string journal = Path("business.db-journal");
  ASSERT_TRUE(Appears(journal)) << "the submission never started writing";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  reader->ExecuteDirect("COMMIT");

  RawResponse response = ParseResponse(client.ReceiveAll());
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(IsErrorPage(response)) << response.body;
  EXPECT_NE(response.body.find("waited"), std::string::npos) << response.body;
  EXPECT_EQ(Orders(), std::vector<std::string>{"waited"});
}

TEST_F(FaultTest, CommitThatCannotTakeTheLockEndsWithTheErrorPageAndStoresNothing) {
  Start();
  const std::string submission = Submit({{"SQL", "注文登録"}, {"提出", "blocked"}, {"品名", "a"}});
  // The reader holds on until the server has answered, past any wait.
  std::unique_ptr<Connection> reader = StartReader();
  RawResponse failed = ParseResponse(server_->Send(submission));
  reader.reset();
  EXPECT_EQ(failed.status, 200);
  EXPECT_TRUE(IsErrorPage(failed)) << failed.body;
  EXPECT_NE(failed.body.find("TSQLite3Connection : database is locked"), std::string::npos)
      << failed.body;
  EXPECT_TRUE(Orders().empty());
  std::string log = ReadFile("log.txt");
  EXPECT_EQ(CountOf(log, "----START---- "), 1u) << log;
  EXPECT_EQ(CountOf(log, "==== END ==== "), 0u) << log;

  RawResponse stored = ParseResponse(server_->Send(submission));
  EXPECT_FALSE(IsErrorPage(stored)) << stored.body;
  EXPECT_EQ(Orders(), std::vector<std::string>{"blocked"});
}

TEST_F(FaultTest, KilledInTheMiddleOfASubmissionKeepsItWholeOrNotAtAll) {
  Start();
  RawResponse earlier = ParseResponse(server_->Send(Submit(Records("注文登録", "earlier", 5))));
  ASSERT_FALSE(IsErrorPage(earlier)) << earlier.body;
  ASSERT_EQ(Orders().size(), 5u);

  // The slow submission's records run in one transaction; once its journal
  // shows that records are being written, the server is killed.
  constexpr int kRecords = 40;
  Client client(server_->port());
  ASSERT_TRUE(client.Send(Submit(Records("遅い登録", "killed", kRecords))));
  std::string journal = Path("business.db-journal");
  ASSERT_TRUE(Appears(journal)) << "the submission never started writing";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server_->Kill(SIGKILL);
  EXPECT_EQ(server_->Wait(), 128 + SIGKILL);

  // The killed process's journal stays, but no process holds the database
  // any more: the restarted server's first open of it moves nothing aside,
  // as the lock recovery would after its pauses.
  ASSERT_TRUE(fs::exists(journal));
  Restart();
  Client first(server_->port());
  ASSERT_TRUE(first.Send(GetRequest("/?SQL=" + Encode("注文登録"), Auth())));
  RawResponse shown = ParseResponse(first.ReceiveAll());
  EXPECT_EQ(shown.status, 200);
  EXPECT_FALSE(IsErrorPage(shown)) << shown.body;
  EXPECT_FALSE(fs::exists(Path("business.db_bkp")));

  std::vector<std::string> orders = Orders();
  EXPECT_EQ(std::count(orders.begin(), orders.end(), "earlier"), 5);
  size_t killed = std::count(orders.begin(), orders.end(), "killed");
  EXPECT_TRUE(killed == 0 || killed == kRecords) << killed << " of " << kRecords << " records";
  EXPECT_EQ(orders.size(), 5 + killed);

  RawResponse again = ParseResponse(server_->Send(Submit(Records("注文登録", "after", 2))));
  EXPECT_FALSE(IsErrorPage(again)) << again.body;
  EXPECT_EQ(Orders().size(), 7 + killed);
  EXPECT_FALSE(fs::exists(journal));  // the write replaced it and removed it on commit
}

}  // namespace
}  // namespace tavimo::testing
