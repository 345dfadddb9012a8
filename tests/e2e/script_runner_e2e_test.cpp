// Definition scripts through the real binary: result sets, labels and jumps,
// first-row values, TABSET, date markers, enciphered fields and databases,
// ATTACH lines and the wait for another process's write transaction.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "e2e/site_fixture.h"
#include "platform/file_search.h"
#include "platform/files.h"

namespace tavimo::testing {
namespace {

using Rows = std::vector<std::string>;

// The shop database holds two products, one with a whole and one with a fractional price, and
// empty tables that the tests write to.
constexpr const char* kShop = R"(CREATE TABLE 商品(コード PRIMARY KEY, 品名, 単価);
INSERT INTO 商品 VALUES('A1', 'りんご', 120);
INSERT INTO 商品 VALUES('A2', 'ぶどう', 2.5);
CREATE TABLE 控え(番号, コード, 品名);
CREATE TABLE 記録(v);
CREATE TABLE 会員(名前, 暗証);
)";

// Each test adds its definitions and templates first and calls Start only after them.
class ScriptRunnerE2E : public Site {
 protected:
  void SetUp() override {
    Site::SetUp();
    if (IsSkipped()) return;
    ExecScript(Path("shop.db"), kShop);
    AddTemplate("一覧表", "[＠データ＠]");
  }

  // Takes the record and display scripts before the start script, while AddDefinition takes the
  // start script first. The definition always uses ./shop.db.
  void Define(const std::string& name, const std::string& record, const std::string& display,
              const std::string& start = "") {
    AddDefinition(name, "", "./shop.db", start, record, display);
  }
};

// The first SELECT's set is dropped by --クリア, so slot 1 holds the コード list. The last two SELECTs
// both land in slot 4, and the 三 row is padded with "" under 二. With 段階=2 the jump passes over
// slots 3 and 4, which come out as "[]".
TEST_F(ScriptRunnerE2E, SelectsFillResultSetsOneToFourAndClearingStartsAgain) {
  Define("集計", "", R"(SELECT 'x' AS 消える;
--クリア
SELECT コード FROM 商品 ORDER BY コード;
SELECT 品名 FROM 商品 WHERE コード = 'A1';
--（「段階」＝2）→終わり
SELECT 単価 FROM 商品 ORDER BY コード;
SELECT 1 AS 一, 2 AS 二;
SELECT 3 AS 三;
--終わり)");
  AddTemplate("集計表", "1[＠データ＠]2[＠データ2＠]3[＠データ3＠]4[＠データ4＠]");
  Start();
  // Slots 1 and 2 read the same in both requests, because the jump comes after them.
  const std::string first_two = "1[[\"コード\"],[\"A1\"],[\"A2\"]]2[[\"品名\"],[\"りんご\"]]";
  EXPECT_EQ(Get("/?SQL=" + Encode("集計") + "&HTML=" + Encode("集計表")).body,
            first_two +
                "3[[\"単価\"],[\"120\"],[\"2.5\"]]4[[\"一\",\"二\"],[\"1\",\"2\"],[\"3\",\"\"]]\n");
  EXPECT_EQ(
      Get("/?SQL=" + Encode("集計") + "&HTML=" + Encode("集計表") + "&" + Encode("段階") + "=2")
          .body,
      first_two + "3[]4[]\n");
}

// The count is 2, so a minimum of 1 or 2 gives "many" and 3 gives "few". The test also expects
// "abc" and "1,000" to give "many".
TEST_F(ScriptRunnerE2E, ConditionalJumpsCompareExpandedValues) {
  Define("判定", "", R"(SELECT count(*) AS 件数 FROM 商品;
--（『件数』≧「最少」）→多い
SELECT 'few' AS 判定;
--→終わり
--多い
SELECT 'many' AS 判定;
--終わり)");
  // ＠データ2＠ shows the verdict, because the count's SELECT fills the first result set.
  AddTemplate("判定表", "＠データ2＠");
  Start();
  const struct {
    const char* minimum;
    const char* verdict;
  } cases[] = {{"1", "many"}, {"2", "many"}, {"3", "few"}, {"abc", "many"}, {"1,000", "many"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    RawResponse response = Get("/?SQL=" + Encode("判定") + "&HTML=" + Encode("判定表") + "&" +
                               Encode("最少") + "=" + Encode(c.minimum));
    EXPECT_EQ(response.body, std::string("[\"判定\"],[\"") + c.verdict + "\"]\n");
  }
}

// The jump names a label that does not exist. The run ends there, the second INSERT never runs,
// and the first is committed.
TEST_F(ScriptRunnerE2E, JumpToAMissingLabelEndsTheRunAndCommitsWhatRan) {
  Define("途中まで", "INSERT INTO 記録 VALUES('前');\n--→無い\nINSERT INTO 記録 VALUES('後');",
         "SELECT v FROM 記録;");
  Start();
  EXPECT_EQ(Post("/", Form({{"SQL", "途中まで"}})).body, "[[\"v\"],[\"前\"]]\n");
}

// Memory markers show the first row: 2^53+1 kept exactly, which a double cannot hold, 0.1+0.2 as
// 0.3, and NULL as empty. The second of the columns c and C is renamed C_1, and 『C_1』 then refers
// to it.
TEST_F(ScriptRunnerE2E, FirstRowValuesShowThroughMemoryMarkersInTheTemplate) {
  Define("値", "",
         "SELECT 品名 AS 選択, 単価, 9007199254740993 AS 大, 0.1 + 0.2 AS 和, NULL AS 空,\n"
         "  コード AS c, コード AS C FROM 商品 ORDER BY コード;");
  AddTemplate("値表", "『選択』|『単価』|『大』|『和』|『空』|『C_1』|[＠データ＠]");
  Start();
  EXPECT_EQ(Get("/?SQL=" + Encode("値") + "&HTML=" + Encode("値表")).body,
            "りんご|120|9007199254740993|0.3||A1|"
            "[[\"選択\",\"単価\",\"大\",\"和\",\"空\",\"c\",\"C_1\"],"
            "[\"りんご\",\"120\",\"9007199254740993\",\"0.3\",\"\",\"A1\",\"A1\"],"
            "[\"ぶどう\",\"2.5\",\"9007199254740993\",\"0.3\",\"\",\"A2\",\"A2\"]]\n");
}

// The start script's two rows feed the per-record script as 列:1 and 列:2, with 行番号 counting from 1.
// 「TAB列」 shows those rows as tab-separated lines, each ending in a tab.
TEST_F(ScriptRunnerE2E, TabsetModeFeedsTheStartScriptsRowsToThePerRecordScript) {
  Define("複写Tabset", "INSERT INTO 控え VALUES('「行番号」', '「列:1」', '「列:2」');",
         "SELECT * FROM 控え ORDER BY 番号;", "SELECT コード, 品名 FROM 商品 ORDER BY コード;");
  AddTemplate("控え表", "「TAB列」|[＠データ＠]");
  Start();
  RawResponse response = Get("/?SQL=" + Encode("複写Tabset") + "&HTML=" + Encode("控え表"));
  EXPECT_EQ(response.body,
            "A1\tりんご\t\nA2\tぶどう\t\n|[[\"番号\",\"コード\",\"品名\"],"
            "[\"1\",\"A1\",\"りんご\"],[\"2\",\"A2\",\"ぶどう\"]]\n");
}

// The local date `days` days from now, as the server writes it.
std::string LocalDate(int days) {
  // Moves from now by whole 86400-second days, then formats the local date as YYYY-MM-DD.
  std::time_t moment = std::time(nullptr) + days * 86400;
  std::tm local{};
  localtime_r(&moment, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// 『今日+7』 and 『今日+-1』 give dates one week ahead and one day back. 日付形式変換 turns 21/1/5, 20210105 and
// 2021/12/5 into YYYY-MM-DD. In the template, 『今日+3』 is expected to show nothing.
TEST_F(ScriptRunnerE2E, DateMarkersGiveDayOffsetsAndNormalisedDates) {
  Define("日付", "",
         "SELECT '『今日+7』' AS 週後, '『今日+-1』' AS 昨日, '日付形式変換（「日」）' AS 変換,\n"
         "  '日付形式変換（20210105）日付形式変換（2021/12/5）' AS 二つ;");
  AddTemplate("日付表", "『今日+7』|『今日』|『今日+3』|[＠データ＠]");
  Start();
  const std::string today = LocalDate(0);
  RawResponse response = Get("/?SQL=" + Encode("日付") + "&HTML=" + Encode("日付表") + "&" +
                             Encode("日") + "=" + Encode("21/1/5"));
  // If midnight passed during the request, every expected date would be off by one, so the test is
  // skipped.
  if (LocalDate(0) != today) GTEST_SKIP() << "the date changed during the request";
  const std::string week = LocalDate(7);
  EXPECT_EQ(response.body, week + "|" + today + "||[[\"週後\",\"昨日\",\"変換\",\"二つ\"],[\"" +
                               week + "\",\"" + LocalDate(-1) +
                               "\",\"2021-01-05\",\"2021-01-052021-12-05\"]]\n");
}

// 「暗証暗号化」 stores 暗証 as the Base64 of its ciphertext under the generated phrase, both for a single
// record and for numbered records. The quote in pw'1 is enciphered as typed, and an empty 暗証 stays
// empty.
TEST_F(ScriptRunnerE2E, FieldMarkedForEncipheringIsStoredEnciphered) {
  Define("会員登録", "INSERT INTO 会員 VALUES('「名前」', '「暗証暗号化」');",
         "SELECT 名前 FROM 会員;");
  Start();
  auto enciphered = [&](const std::string& value) {
    return EncodeStringBase64(EncryptString(value, GeneratePhrase()));
  };
  Post("/", Form({{"SQL", "会員登録"}, {"名前", "tanaka"}, {"暗証", "pw'1"}}));
  Post("/", Form({{"SQL", "会員登録"},
                  {"行番号:1", ""},
                  {"名前:1", "suzuki"},
                  {"暗証:1", "s3cret"},
                  {"行番号:2", ""},
                  {"名前:2", "sato"},
                  {"暗証:2", ""}}));
  EXPECT_EQ(QueryRows(Path("shop.db"), "SELECT * FROM 会員 ORDER BY rowid"),
            (Rows{"tanaka|" + enciphered("pw'1"), "suzuki|" + enciphered("s3cret"), "sato|"}));
}

// The file is created enciphered with the administrator's password through libsqlcipher, then the
// default library is restored. 秘密, given the extra argument 有, must read and write the file, while
// 鍵なし must fail with "file is not a database".
TEST_F(ScriptRunnerE2E, EncipheredDatabaseOpensWithTheAdministratorsPassword) {
  const std::string cipher = GetFilePath("/usr/lib", "libsqlcipher.so.*", true);
  if (cipher.empty()) GTEST_SKIP() << "libsqlcipher is not installed";
  const std::string key = "管理 pw";
  AddUser("admin", key, "Web管理者");
  {
    std::string saved = SQLiteDefaultLibrary();
    SQLiteDefaultLibrary() = cipher;
    std::unique_ptr<Connection> connection = Connection::Open(Path("secret.db"), key);
    connection->ExecuteDirect("CREATE TABLE t(v);");
    connection->ExecuteDirect("INSERT INTO t VALUES('hidden');");
    SQLiteDefaultLibrary() = saved;
  }
  AddDefinition("秘密", "", "./secret.db", "", "INSERT INTO t VALUES('「v」');",
                "SELECT v FROM t ORDER BY rowid;", "有");
  AddDefinition("鍵なし", "", "./secret.db", "", "", "SELECT v FROM t;");
  Start();

  RawResponse response = Post("/", Form({{"SQL", "秘密"}, {"v", "new"}}));
  EXPECT_EQ(response.body, "[[\"v\"],[\"hidden\"],[\"new\"]]\n");
  EXPECT_EQ(QueryRows(Path("secret.db"), "SELECT v FROM t ORDER BY rowid", key, cipher),
            (Rows{"hidden", "new"}));
  // The first 15 bytes differ from the plain SQLite header, so the file on disk really is
  // enciphered.
  EXPECT_NE(ReadFile("secret.db").substr(0, 15), "SQLite format 3");

  RawResponse unkeyed = Get("/?SQL=" + Encode("鍵なし"));
  EXPECT_TRUE(IsErrorPage(unkeyed));
  EXPECT_NE(unkeyed.body.find("file is not a database"), std::string::npos) << unkeyed.body;
}

TEST_F(ScriptRunnerE2E, AttachLinesOpenFilesOfTheProgramsFolderAndCommitTheWorkBefore) {
  std::filesystem::create_directories(Path("sub"));
  ExecScript(Path("sub/other.db"), "CREATE TABLE t(v);\n");
  // The record script's ATTACH is written in lower case and the display's in upper case. Both name
  // a file in a subfolder of the program's folder.
  Define("添付", "attach './sub/other.db' AS o;\nINSERT INTO o.t VALUES('「v」');",
         "ATTACH './sub/other.db' AS o;\nSELECT v FROM o.t ORDER BY rowid;");
  Start();
  RawResponse one = Post("/", Form({{"SQL", "添付"}, {"行番号:1", ""}, {"v:1", "one"}}));
  EXPECT_EQ(one.body, "[[\"v\"],[\"one\"]]\n");

  // The second record's ATTACH ends the first record's transaction, then
  // fails: that name is already attached on the sequence's connection.
  RawResponse two = Post(
      "/",
      Form(
          {{"SQL", "添付"}, {"行番号:1", ""}, {"v:1", "two"}, {"行番号:2", ""}, {"v:2", "three"}}));
  EXPECT_TRUE(IsErrorPage(two));
  EXPECT_NE(two.body.find("already in use"), std::string::npos) << two.body;
  // Row "two" is kept because the first record's transaction was committed before the second
  // record's ATTACH failed, and "three" never ran.
  EXPECT_EQ(QueryRows(Path("sub/other.db"), "SELECT v FROM t ORDER BY rowid"),
            (Rows{"one", "two"}));
}

// A child process that holds a write transaction on a database for a while
// and then commits. The constructor returns once the journal exists.
class WriteTransactionHolder {
 public:
  // The forked child never returns from RunChild. The parent polls every 25 ms until the journal
  // exists or the child has exited, so a child that failed does not leave the parent waiting for a
  // journal.
  WriteTransactionHolder(const std::string& path, const std::string& statement,
                         std::chrono::milliseconds hold)
      : journal_(path + "-journal") {
    pid_ = fork();
    if (pid_ == 0) RunChild(path, statement, hold);
    while (pid_ > 0 && !FileExists(journal_) && Running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // Reaps the child, so none outlives the test.
  ~WriteTransactionHolder() { Wait(); }
  WriteTransactionHolder(const WriteTransactionHolder&) = delete;
  WriteTransactionHolder& operator=(const WriteTransactionHolder&) = delete;

  bool Holding() const { return FileExists(journal_); }
  // The child's exit status: 0 when it committed.
  int Wait() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return status_;
  }

 private:
  // The child uses the plain SQLite library. Any exception ends it with status 1, and _exit leaves
  // the copied parent state, such as atexit handlers, untouched.
  [[noreturn]] static void RunChild(const std::string& path, const std::string& statement,
                                    std::chrono::milliseconds hold) {
    int status = 1;
    try {
      SQLiteDefaultLibrary() = PlainSQLiteLibrary();
      std::unique_ptr<Connection> connection = Connection::Open(path);
      connection->ExecuteDirect("BEGIN");
      connection->ExecuteDirect(statement);
      std::this_thread::sleep_for(hold);
      connection->ExecuteDirect("COMMIT");
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  // WNOHANG makes this a check rather than a wait. Any result other than the child's pid counts as
  // still running.
  bool Running() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }

  std::string journal_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The child inserts 'child' and holds the lock for 2 seconds. The server's insert must wait rather
// than fail, and it lands after the commit, so 'child' comes first. Afterwards no shop.db_bkp may
// be left beside the database.
TEST_F(ScriptRunnerE2E, WaitsWhileAnotherProcessHoldsAWriteTransaction) {
  Define("混雑", "", "INSERT INTO 記録 VALUES('server');\nSELECT v FROM 記録 ORDER BY rowid;");
  Start();
  WriteTransactionHolder holder(Path("shop.db"), "INSERT INTO 記録 VALUES('child');",
                                std::chrono::milliseconds(2000));
  // Makes sure the request really meets the held transaction.
  ASSERT_TRUE(holder.Holding());
  RawResponse response = Get("/?SQL=" + Encode("混雑"));
  EXPECT_EQ(response.body, "[[\"v\"],[\"child\"],[\"server\"]]\n");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_FALSE(FileExists(Path("shop.db_bkp")));
}

}  // namespace
}  // namespace tavimo::testing
