/*
 * Tests SQLexecute, which runs one script of SQL lines against the database named in ctx().SQL as
 * one run of a sequence. First opens a connection, whose work no other connection sees until the
 * Last run commits and drops it. View sends SELECT rows into the four result sets. Each test has
 * table t(a, b) in biz.db in a fresh engine folder, and NewRequest ends the CGIContext and makes
 * another, so work left uncommitted is released with it. The first row of each SELECT also goes
 * into the process-wide Memory, and SQLbun keeps the last script as split.
 */
#include "engine/script_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine_test_db.h"
#include "server/access/password_cipher.h"

namespace tavimo {
namespace {

using testing::Exec;
using testing::FailureMessage;
using Lines = std::vector<std::string>;

class ScriptRunnerTest : public testing::EngineFolderTest {
 protected:
  // Every test starts with an empty t and a fresh request context.
  void SetUp() override {
    EngineFolderTest::SetUp();
    db_ = Folder + "biz.db";
    Exec(db_, {"CREATE TABLE t(a, b)"});
    NewRequest();
  }
  void TearDown() override {
    // The context goes first, so its connection to the database is closed before the folder is
    // torn down.
    ctx_.reset();
    EngineFolderTest::TearDown();
  }

  // Ends the request (releasing whatever it holds) and starts the next one.
  void NewRequest() {
    // The old context is destroyed before the next is made, so whatever its connection holds is
    // released first.
    ctx_.reset();
    // request_ outlives each context; clearing it gives the next request no form fields.
    request_.ContentFields.Clear();
    ctx_ = std::make_unique<CGIContext>(request_, response_);
  }
  CGIContext& ctx() { return *ctx_; }

  void Run(const std::string& script, bool First, bool Last, bool View,
           const std::string& LPNo = "", const std::string& flag = "") {
    // The three parts are the database path, the flag and the script text; LPNo goes to SQLexecute
    // as its second argument.
    ctx().SQL = {db_, flag, script};
    SQLexecute(ctx(), LPNo, First, Last, View);
  }
  // Returns the message of the Failure the run throws.
  std::string RunFailure(const std::string& script, bool First, bool Last, bool View = false) {
    return FailureMessage([&] { Run(script, First, Last, View); });
  }
  // T reads by path, not through the context, and sees only committed rows.
  std::vector<Lines> T() { return testing::Rows(db_, "SELECT a, b FROM t ORDER BY rowid"); }

  std::string db_;
  Request request_;
  Response response_{[](std::string_view) {}};
  std::unique_ptr<CGIContext> ctx_;
};

TEST_F(ScriptRunnerTest, ASequenceCommitsAtItsLastRunOnly) {
  // The first run opens the connection and leaves it open for the later runs of the sequence.
  Run("INSERT INTO t VALUES(1, 'x');", true, false, false);
  EXPECT_TRUE(ctx().Conn);
  Run("INSERT INTO t VALUES(2, 'y');", false, false, false);
  // Two runs in, nothing is visible: both rows wait in the open sequence.
  EXPECT_EQ(T().size(), 0u);
  Run("INSERT INTO t VALUES(3, 'z');", false, true, false);
  // The last run commits and lets go of both the connection and the query.
  EXPECT_FALSE(ctx().Conn);
  EXPECT_FALSE(ctx().Query);
  EXPECT_EQ(T(), (std::vector<Lines>{{"1", "x"}, {"2", "y"}, {"3", "z"}}));
}

TEST_F(ScriptRunnerTest, AFailureLeavesTheSequenceToBeRolledBackWithTheRequest) {
  Run("INSERT INTO t VALUES(0, 'kept');", true, true, false);
  Run("INSERT INTO t VALUES(1, 'a');", true, false, false);
  Run("INSERT INTO t VALUES(2, 'b');", false, false, false);
  // The failing statement is the middle line of the last run: the line after it never runs,
  // nothing is committed, and the connection stays open.
  EXPECT_EQ(RunFailure("INSERT INTO t VALUES(3, 'c');\nINSERT INTO nope VALUES(1);\n"
                       "INSERT INTO t VALUES(4, 'd');",
                       false, true),
            "TSQLite3Connection : no such table: nope");
  EXPECT_TRUE(ctx().Conn);

  // Ending the request drops the sequence: only the row committed on its own remains, and no
  // journal file is left.
  NewRequest();
  EXPECT_EQ(T(), (std::vector<Lines>{{"0", "kept"}}));
  EXPECT_FALSE(std::filesystem::exists(db_ + "-journal"));
  // A new sequence on the same database then works as usual.
  Run("INSERT INTO t VALUES(5, 'next');", true, true, false);
  EXPECT_EQ(T().size(), 2u);
}

TEST_F(ScriptRunnerTest, DisplayRowsMoveThroughTheResultSetsByColumnNames) {
  Exec(db_, {"INSERT INTO t VALUES(1, 'x')", "INSERT INTO t VALUES(2, 'y')", "CREATE TABLE u(a)",
             "INSERT INTO u VALUES(3)"});
  struct Case {
    const char* script;
    int SW;
    std::vector<ResultSet> sets;
  };
  // A SELECT whose names equal the current set's appends its rows there, other names open the next
  // set, and once set 4 is reached every later SELECT appends to it. Names compare with letter
  // case, a SELECT without rows still takes a set, and statements that return nothing leave SW at
  // 0.
  const Case cases[] = {
      {"SELECT a FROM t; SELECT a FROM u;", 1, {{{"a"}, {{"1"}, {"2"}, {"3"}}}}},
      {"SELECT a FROM t; SELECT b FROM t; SELECT a FROM t;",
       3,
       {{{"a"}, {{"1"}, {"2"}}}, {{"b"}, {{"x"}, {"y"}}}, {{"a"}, {{"1"}, {"2"}}}}},
      {"SELECT a FROM u; SELECT b FROM t WHERE a = 1; SELECT a AS c FROM u;\n"
       "SELECT b AS d FROM t; SELECT a AS e FROM t; SELECT a FROM u;",
       4,
       {{{"a"}, {{"3"}}},
        {{"b"}, {{"x"}}},
        {{"c"}, {{"3"}}},
        {{"d"}, {{"x"}, {"y"}, {"1"}, {"2"}, {"3"}}}}},
      {"SELECT a FROM u; SELECT a AS A FROM u;", 2, {{{"a"}, {{"3"}}}, {{"A"}, {{"3"}}}}},
      {"SELECT a, b FROM t WHERE 0; SELECT b FROM t;",
       2,
       {{{"a", "b"}, {}}, {{"b"}, {{"x"}, {"y"}}}}},
      {"INSERT INTO u VALUES(4); UPDATE u SET a = a;", 0, {}},
  };
  for (const Case& c : cases) {
    NewRequest();
    Run(c.script, true, true, true);
    EXPECT_EQ(ctx().SW, c.SW) << c.script;
    // Sets past the expected ones must stay empty.
    for (size_t i = 0; i < 4; ++i) {
      const ResultSet expected = i < c.sets.size() ? c.sets[i] : ResultSet{};
      EXPECT_EQ(ctx().Sets[i].Names, expected.Names) << c.script << " set " << i + 1;
      EXPECT_EQ(ctx().Sets[i].Rows, expected.Rows) << c.script << " set " << i + 1;
    }
  }
}

TEST_F(ScriptRunnerTest, TheFirstRowOfEverySelectGoesToMemory) {
  // Inserts rows 1 to 10, with b written as "row" and the number.
  Exec(db_, {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
             "INSERT INTO t SELECT i, 'row' || i FROM n"});
  // These earlier values show which Memory entries the run overwrites.
  Memory.SetValue("b", "earlier");
  Memory.SetValue("c", "kept");
  Run("SELECT a, b FROM t ORDER BY a DESC;\nSELECT NULL AS b;\nSELECT a AS c FROM t WHERE 0;", true,
      true, false);
  // The descending SELECT's first row gives a 10; a NULL overwrites b with an empty value, and a
  // SELECT with no rows leaves c as it was.
  EXPECT_EQ(Memory.Value("a"), "10");
  EXPECT_TRUE(Memory.Has("b"));
  EXPECT_EQ(Memory.Value("b"), "");
  EXPECT_EQ(Memory.Value("c"), "kept");
  // Without View no set is filled and SW stays 0.
  EXPECT_EQ(ctx().SW, 0);
  for (const ResultSet& set : ctx().Sets) EXPECT_TRUE(set.Names.empty() && set.Rows.empty());
}

TEST_F(ScriptRunnerTest, ColumnValuesAsText) {
  Exec(db_, {"CREATE TABLE v(s TEXT, n)", "INSERT INTO v VALUES(printf('%.*c', 100000, 'x'), 1)",
             "INSERT INTO v VALUES('tab' || char(9) || 'lf' || char(10), 2)"});
  // Repeated names are renamed: "N" matches "n" regardless of letter case and becomes "N_1", and
  // "n_1" then matches "N_1" and becomes "n_1_1".
  Run("SELECT 9223372036854775807 AS big, -5 AS neg, 1.5 AS f, 1e300 AS huge, s, n AS n, n AS N, "
      "n AS n_1 FROM v ORDER BY n;",
      true, true, true);
  const ResultSet& set = ctx().Sets[0];
  EXPECT_EQ(set.Names, (Lines{"big", "neg", "f", "huge", "s", "n", "N_1", "n_1_1"}));
  ASSERT_EQ(set.Rows.size(), 2u);
  EXPECT_EQ(set.Rows[0][0], "9223372036854775807");
  EXPECT_EQ(set.Rows[0][1], "-5");
  EXPECT_EQ(set.Rows[0][2], "1.5");
  // A 100000-byte value is kept whole, and tab and line feed stay inside their value.
  EXPECT_EQ(set.Rows[0][4].size(), 100000u);
  EXPECT_EQ(set.Rows[1][4], "tab\tlf\n");
  // Memory takes the renamed column names, with the values of the first row, where n is 1.
  EXPECT_EQ(Memory.Value("N_1"), "1");
  EXPECT_EQ(Memory.Value("s").size(), 100000u);
}

TEST_F(ScriptRunnerTest, TabsetSendsTheRowsOfOneSelectToTheFormField) {
  Exec(db_, {"INSERT INTO t VALUES(1, 2)", "INSERT INTO t VALUES(3, 4)", "CREATE TABLE u(a)",
             "INSERT INTO u VALUES(9)"});
  // The field already holds a row, which stays in front of the new ones.
  request_.ContentFields.SetValue("TAB列", "0\t\n");
  ctx().TABset = true;
  Run("SELECT a, b FROM t ORDER BY a;\nSELECT a FROM u;", true, true, false);
  // Each row is written as its values each followed by a tab, then a line feed. The mode ends
  // after the first SELECT, so the second one only feeds Memory.
  EXPECT_EQ(request_.ContentFields.Value("TAB列"), "0\t\n1\t2\t\n3\t4\t\n");
  EXPECT_FALSE(ctx().TABset);
  EXPECT_EQ(Memory.Value("a"), "9");
  EXPECT_EQ(Memory.Value("b"), "2");

  // A display run's first SELECT still names result set 1.
  NewRequest();
  ctx().TABset = true;
  Run("SELECT a, b FROM t ORDER BY a;\nSELECT a, b FROM t WHERE a = 3;", true, true, true);
  // NewRequest cleared the field, so it holds just this run's rows.
  EXPECT_EQ(request_.ContentFields.Value("TAB列"), "1\t2\t\n3\t4\t\n");
  // The second SELECT has set 1's names, so its row lands there, alone.
  EXPECT_EQ(ctx().SW, 1);
  EXPECT_EQ(ctx().Sets[0].Names, (Lines{"a", "b"}));
  EXPECT_EQ(ctx().Sets[0].Rows, (std::vector<Lines>{{"3", "4"}}));

  // No rows: no field; the mode ends all the same.
  NewRequest();
  ctx().TABset = true;
  Run("SELECT a FROM t WHERE 0;", true, true, false);
  EXPECT_FALSE(request_.ContentFields.Has("TAB列"));
  EXPECT_FALSE(ctx().TABset);
}

TEST_F(ScriptRunnerTest, AttachLinesCommitTheWorkBeforeThem) {
  std::filesystem::create_directory(Folder + "sub");
  Exec(Folder + "sub/x.db", {"CREATE TABLE u(v)", "INSERT INTO u VALUES('attached')"});
  const std::string attaching =
      "INSERT INTO t VALUES(2, 'b');\nattach './sub/x.db' AS x;\n"
      "INSERT INTO t SELECT 3, v FROM x.u;\n";

  Run("INSERT INTO t VALUES(1, 'a');", true, false, false);
  // The line that fails comes after the ATTACH.
  EXPECT_EQ(RunFailure(attaching + "INSERT INTO nope VALUES(1);", false, true),
            "TSQLite3Connection : no such table: nope");
  NewRequest();
  // After the failure only the first run's row is left; rows 2 and 3 of the failing run are gone.
  EXPECT_EQ(T(), (std::vector<Lines>{{"1", "a"}}));

  // In a sequence of one run, the attached table can be read and its value copied into t.
  Run(attaching, true, true, false);
  EXPECT_EQ(T(), (std::vector<Lines>{{"1", "a"}, {"2", "b"}, {"3", "attached"}}));

  // Every run attaches again; the second run of a sequence finds the name
  // taken, after its ATTACH line has committed the first run's rows.
  Run(attaching, true, false, false);
  EXPECT_EQ(RunFailure(attaching, false, true),
            "TSQLite3Connection : database x is already in use");

  // A blank before ATTACH makes an ordinary statement, which commits nothing.
  NewRequest();
  Run("INSERT INTO t VALUES(9, 'z');", true, false, false);
  EXPECT_EQ(RunFailure(" ATTACH '" + Folder + "sub/x.db' AS y;\nINSERT INTO nope VALUES(1);", false,
                       true),
            "TSQLite3Connection : no such table: nope");
  NewRequest();
  // Five rows: the three from the run of one, and the two that the second sequence's ATTACH
  // committed; row 9 went with its request.
  EXPECT_EQ(T().size(), 5u);
}

TEST_F(ScriptRunnerTest, VacuumRunsOutsideTheTransactionOnlyAsTheFirstLineOfAFirstRun) {
  Run("vacuum;\nINSERT INTO t VALUES(1, 'v');", true, true, false);
  EXPECT_EQ(T().size(), 1u);
  const std::string refused = "TSQLite3Connection : cannot VACUUM from within a transaction";
  struct Case {
    const char* script;
    bool first;
  };
  // A line without its semicolon, one with a leading blank, a VACUUM after another line, and a
  // VACUUM in a later run each run in the transaction and are refused.
  for (const Case c : {Case{"VACUUM", true}, Case{" VACUUM;", true},
                       Case{"SELECT 1;\nVACUUM;", true}, Case{"VACUUM;", false}}) {
    NewRequest();
    if (!c.first) Run("SELECT 1;", true, false, false);
    EXPECT_EQ(RunFailure(c.script, c.first, true), refused) << c.script;
  }
  // The same script in the next run of its sequence runs the line as a
  // statement of the transaction.
  NewRequest();
  const std::string script = "VACUUM;\nINSERT INTO t VALUES(2, 'w');";
  Run(script, true, false, false);
  EXPECT_EQ(RunFailure(script, false, true), refused);
}

TEST_F(ScriptRunnerTest, SQLbunHoldsTheLastScriptAsSplit) {
  Run("SELECT '「x」' AS v;\n--label\nUPDATE t SET a = 1\nWHERE b = 'a\\;b';", true, true, false);
  // The escaped semicolon shows as the full-width pair ￥；, and the statement over two lines is
  // joined with a blank; the text ends with a line feed and a blank.
  EXPECT_EQ(SQLbun,
            "SELECT '「x」' AS v;\n\n--label＃##＃ UPDATE t SET a = 1 WHERE b = 'a￥；b';\n ");

  // A run that fails before splitting leaves the text of the run before it.
  ctx().SQL = {"", "", "SELECT 2;"};
  EXPECT_EQ(FailureMessage([&] { SQLexecute(ctx(), "", true, true, false); }),
            "Database connect string (DatabaseName) not filled in!");
  EXPECT_EQ(SQLbun,
            "SELECT '「x」' AS v;\n\n--label＃##＃ UPDATE t SET a = 1 WHERE b = 'a￥；b';\n ");

  // Every run of a sequence sets it, also when the script is the same.
  NewRequest();
  Run("INSERT INTO t VALUES(5, 'e');", true, false, false);
  // Cleared so that only the second run can have set it.
  SQLbun.clear();
  Run("INSERT INTO t VALUES(5, 'e');", false, true, false);
  EXPECT_EQ(SQLbun, "INSERT INTO t VALUES(5, 'e');\n ");
}

TEST_F(ScriptRunnerTest, OnlyTheFirstStatementOfATextRuns) {
  // The escaped semicolon does not end the line, so the whole line is one text and only its first
  // statement runs; the value stored is "a;b".
  Run("INSERT INTO t VALUES(1, 'a\\;b')\\; INSERT INTO t VALUES(2, 'two');", true, true, false);
  EXPECT_EQ(T(), (std::vector<Lines>{{"1", "a;b"}}));
}

TEST_F(ScriptRunnerTest, LinesAreExpandedWhenTheyRun) {
  request_.ContentFields.SetValue("f:2", "O'Brien");
  // 『n』 takes the value the SELECT just put into Memory, and 「f」 takes the form field f with
  // LPNo's ":2" after its name; the apostrophe in the value does not end the SQL string.
  Run("SELECT 7 AS n;\nINSERT INTO t VALUES(『n』, '「f」');", true, true, false, ":2");
  EXPECT_EQ(T(), (std::vector<Lines>{{"7", "O'Brien"}}));
}

TEST_F(ScriptRunnerTest, CommentLinesJumpAndClear) {
  // A script of comments alone never opens a connection.
  Run("--only\n--comments", true, true, false);
  EXPECT_FALSE(ctx().Conn);

  Run("INSERT INTO t VALUES(1, 'x');\n--→skip\nINSERT INTO t VALUES(2, 'y');\n--skip\n"
      "INSERT INTO t VALUES(3, 'z');\n--→nowhere\nINSERT INTO t VALUES(4, 'w');",
      true, true, false);
  // "--→skip" jumps over row 2 to its label, and "--→nowhere" finds no label and ends the script,
  // so row 4 never goes in.
  EXPECT_EQ(T(), (std::vector<Lines>{{"1", "x"}, {"3", "z"}}));

  Run("SELECT a FROM t WHERE a = 1;\n--クリア\nSELECT a FROM t WHERE a = 3;", true, true, true);
  // The clear empties the sets, so the second SELECT starts set 1 again with its own row only.
  EXPECT_EQ(ctx().SW, 1);
  EXPECT_EQ(ctx().Sets[0].Rows, (std::vector<Lines>{{"3"}}));
}

TEST_F(ScriptRunnerTest, LibraryOfDatabasesOpenedWithoutAKey) {
  const std::string missing = folder_ / "missing.so";
  SQLiteCipher = missing;
  // While SQLite3 still names a library, a run with the flag works although SQLiteCipher names no
  // file.
  Run("INSERT INTO t VALUES(1, 'plain');", true, true, false, "", "有");
  EXPECT_EQ(T().size(), 1u);

  SQLite3 = "";
  // With SQLite3 empty, the load is of the missing path, and the message names it.
  EXPECT_EQ(RunFailure("SELECT 1;", true, true),
            "Can not load SQLite client library \"" + missing + "\". Check your installation.");

  SQLiteCipher = testing::PlainLibrary();
  db_ = Folder + "new.db";
  // Opening a path that does not exist creates the database file; a path whose folder does not
  // exist cannot be opened.
  Run("CREATE TABLE n(x);", true, true, false);
  EXPECT_TRUE(std::filesystem::exists(db_));
  db_ = Folder + "no/such/folder.db";
  EXPECT_EQ(RunFailure("SELECT 1;", true, true),
            "TSQLite3Connection : unable to open database file");
}

TEST_F(ScriptRunnerTest, EncipheredDatabasesOpenWithTheAdministratorsPassword) {
  const std::string cipher_library = "/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0";
  if (!std::filesystem::exists(cipher_library)) GTEST_SKIP() << "SQLCipher is not installed";
  const std::string phrase = GeneratePhrase();
  if (phrase.empty()) GTEST_SKIP() << "no machine phrase on this machine";
  // The administrator's password is stored enciphered with the machine phrase and then
  // Base64-encoded, in the user table of VADoda.db.
  const std::string stored = EncodeStringBase64(EncryptString("s3cret", phrase));
  Exec(Folder + "VADoda.db",
       {"CREATE TABLE 利用者情報(名前 PRIMARY KEY, 暗号化パスワード, 所属)",
        "INSERT INTO 利用者情報 VALUES('admin', '" + stored + "', 'Web管理者')"});
  // Set so that Connection::Open below loads the cipher library and enciphers the new database
  // with the password.
  SQLiteDefaultLibrary() = cipher_library;
  db_ = Folder + "secret.db";
  {
    std::unique_ptr<Connection> db = Connection::Open(db_, "s3cret");
    db->ExecuteDirect("CREATE TABLE t(a, b)");
    db->ExecuteDirect("INSERT INTO t VALUES(1, 'hidden')");
  }
  SQLiteCipher = cipher_library;
  CipherMode = true;
  // With the flag and CipherMode on, the run opens the database with the administrator's password
  // and reads its rows.
  Run("SELECT a, b FROM t;", true, true, true, "", "有");
  EXPECT_EQ(ctx().Sets[0].Rows, (std::vector<Lines>{{"1", "hidden"}}));

  // Without the flag the file is opened with no key and is not read as a database.
  EXPECT_EQ(RunFailure("SELECT a, b FROM t;", true, true),
            "TSQLite3Connection : file is not a database");
}

}  // namespace
}  // namespace tavimo
