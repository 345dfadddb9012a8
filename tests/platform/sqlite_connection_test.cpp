/*
 * Tests the SQLite connection layer against a real library loaded at run time. It covers opening
 * and creating database files, a reusable connection that notices when its file changes, and how
 * column values and names become text. It also covers preparing and binding statements,
 * transactions, error messages and loading a plain or keyed library. For each test, the fixture
 * points the shared default library at the plain SQLite library found under /usr/lib and restores
 * the previous setting afterwards, and each test works in its own scratch folder. Rows and Single
 * step a prepared statement and read every column as text.
 */
#include "platform/sqlite_connection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_search.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "support/test_server.h"

namespace tavimo {
namespace {

using testing::FailureMessage;

// Tests that need SQLCipher look for it at this fixed path and skip when it is absent.
const char kSqlCipherLibrary[] = "/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0";

// The plain SQLite library as start-up finds it.
std::string PlainLibrary() { return GetFilePath("/usr/lib", "libsqlite3.so.*", true); }

class SQLiteConnectionTest : public ::testing::Test {
 protected:
  // SQLiteDefaultLibrary returns a reference to a setting shared by the process. Saving it here
  // and restoring it in TearDown keeps one test's library choice from reaching the next test.
  void SetUp() override {
    library_ = PlainLibrary();
    ASSERT_FALSE(library_.empty()) << "no libsqlite3.so.* under /usr/lib";
    saved_default_ = SQLiteDefaultLibrary();
    SQLiteDefaultLibrary() = library_;
  }
  void TearDown() override { SQLiteDefaultLibrary() = saved_default_; }

  // Every value of the rows of `sql`, row by row.
  std::vector<std::vector<std::string>> Rows(Connection& db, const std::string& sql) {
    auto statement = db.Prepare(sql);
    std::vector<std::vector<std::string>> rows;
    // Step returns false once no row is left, so a statement without rows gives an empty result.
    while (statement->Step()) {
      rows.emplace_back();
      for (int i = 0; i < statement->ColumnCount(); ++i)
        rows.back().push_back(statement->ColumnText(i));
    }
    return rows;
  }
  // at() throws std::out_of_range when there is no row or column, so a missing value fails the
  // test instead of reading past the end.
  std::string Single(Connection& db, const std::string& sql) { return Rows(db, sql).at(0).at(0); }

  testing::ScratchFolder folder_;
  std::string library_;
  std::string saved_default_;
};

TEST_F(SQLiteConnectionTest, OpenCreatesMissingFileOnlyWhenItsFolderExists) {
  std::string path = folder_ / "new.db";
  {
    // The connection is closed at the end of the block, before the file is looked for.
    auto db = Connection::Open(path);
    db->ExecuteDirect("CREATE TABLE t(a)");
  }
  EXPECT_TRUE(FileExists(path));
  // A missing file is created, but a missing folder is not. An empty name is refused with a
  // message of its own.
  EXPECT_EQ(FailureMessage([&] { Connection::Open(folder_ / "missing/x.db"); }),
            "TSQLite3Connection : unable to open database file");
  EXPECT_EQ(FailureMessage([] { Connection::Open(""); }),
            "Database connect string (DatabaseName) not filled in!");
}

// One reusable connection against what other connections and other files do
// to the path between its reads.
TEST_F(SQLiteConnectionTest, ReusableConnectionSeesCommitsAndReopensAReplacedFile) {
  const std::string path = folder_ / "defs.db";
  const std::string other = folder_ / "other.db";
  // Creates two databases with one row each; other.db is later renamed over defs.db, so the path
  // then names another file.
  for (const auto& [file, value] : {std::pair{path, "first"}, std::pair{other, "replacement"}}) {
    auto db = Connection::Open(file);
    db->ExecuteDirect("CREATE TABLE t(a)");
    db->ExecuteDirect(std::string("INSERT INTO t VALUES('") + value + "')");
  }
  ReusableConnection reusable;
  Connection& first = reusable.Get(path);
  EXPECT_EQ(Single(first, "SELECT a FROM t"), "first");
  // The same object comes back while the file at the path stays the same.
  EXPECT_EQ(&reusable.Get(path), &first);  // kept while the file stays

  // A change committed through a separate, temporary connection must be visible on the kept
  // connection's next read.
  Connection::Open(path)->ExecuteDirect("UPDATE t SET a = 'committed elsewhere'");
  EXPECT_EQ(Single(reusable.Get(path), "SELECT a FROM t"), "committed elsewhere");

  // After the rename the path names another file, so Get must open that file rather than keep
  // reading the old one through its kept connection.
  ASSERT_TRUE(RenameFile(other, path));
  EXPECT_EQ(Single(reusable.Get(path), "SELECT a FROM t"), "replacement");

  ASSERT_TRUE(DeleteFile(path));
  // Once the file is deleted, Get opens the path again, which creates an empty database with no
  // table t, so Single throws Failure.
  EXPECT_THROW(Single(reusable.Get(path), "SELECT a FROM t"), Failure);  // created empty
  EXPECT_TRUE(FileExists(path));
}

// ":memory:" opens a database without a file, so there is nothing to look
// at under that name; a file that later takes the name in the working folder
// (here the previous file) is not what the connection opened.
TEST_F(SQLiteConnectionTest, ReusableConnectionWithoutAFileToLookAtIsOpenedAgain) {
  struct WorkingFolder {
    // The working folder is shared by the whole process, so the destructor puts it back even when
    // a check fails.
    std::filesystem::path saved = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(saved); }
  } restored;
  // Inside the scratch folder, the relative name ":memory:" refers to the file the rename creates
  // beside defs.db.
  std::filesystem::current_path(folder_.path());
  const std::string path = folder_ / "defs.db";
  Connection::Open(path)->ExecuteDirect("CREATE TABLE t(a)");
  ReusableConnection reusable;
  reusable.Get(path);
  reusable.Get(":memory:").ExecuteDirect("CREATE TABLE only_in_memory(a)");
  ASSERT_TRUE(RenameFile(path, folder_ / ":memory:"));
  // A kept in-memory connection would still hold the table. Failure shows that a new connection
  // was opened instead, and it has no such table.
  EXPECT_THROW(Single(reusable.Get(":memory:"), "SELECT count(*) FROM only_in_memory"), Failure);
}

TEST_F(SQLiteConnectionTest, ColumnTextFollowsTheStorageClassOfEachValue) {
  auto db = Connection::Open(folder_ / "t.db");
  struct Case {
    std::string expression;
    std::string text;
  };
  // Integers come back in full, even the smallest 64-bit value and 9007199254740993, which a
  // double cannot hold exactly. Reals use an uppercase exponent and 15 digits, with 100.0 as
  // "100". Text and blobs come back byte for byte, and NULL comes back as empty text.
  const std::vector<Case> cases = {
      {"42", "42"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9007199254740993", "9007199254740993"},
      {"0.1", "0.1"},
      {"1.5", "1.5"},
      {"100.0", "100"},
      {"-2.5", "-2.5"},
      {"1e20", "1E20"},
      {"1e-5", "1E-5"},
      {"1.5e-5", "1.5E-5"},
      {"0.0001", "0.0001"},
      {"123456789012345.0", "123456789012345"},
      {"1e15", "1E15"},
      {"12345678901234567.0", "1.23456789012346E16"},
      {"-0.00001234", "-1.234E-5"},
      {"1.5e300", "1.5E300"},
      {"1.0/3", "0.333333333333333"},
      {"2.0/3", "0.666666666666667"},
      {"'0.10'", "0.10"},
      {"'  text with ''quote'' '", "  text with 'quote' "},
      {"x'00ff41'", std::string("\0\xff"
                                "A",
                                3)},
      {"NULL", ""},
      {"'日本語'", "日本語"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Single(*db, "SELECT " + c.expression), c.text) << c.expression;
  }
}

TEST_F(SQLiteConnectionTest, TextWithEmbeddedNulArrivesWhole) {
  auto db = Connection::Open(folder_ / "t.db");
  db->ExecuteDirect("CREATE TABLE t(v)");
  auto insert = db->Prepare("INSERT INTO t VALUES(:v)");
  // The length 3 keeps the NUL in the bound text, which must come back whole rather than cut at
  // the NUL.
  insert->BindText(":v", std::string("a\0b", 3));
  insert->Execute();
  EXPECT_EQ(Single(*db, "SELECT v FROM t"), std::string("a\0b", 3));
}

TEST_F(SQLiteConnectionTest, RepeatedColumnNamesGetTheFirstFreeSuffix) {
  auto db = Connection::Open(folder_ / "t.db");
  struct Case {
    std::string sql;
    std::vector<std::string> names;
  };
  // A repeated name gets the lowest _N suffix not yet taken, compared without regard to case. "A"
  // after "a" becomes "A_1"; when "a_1" is already taken, the next "a" becomes "a_2"; and a
  // suffixed name that itself repeats gets a further suffix, as in "a_1_1".
  const std::vector<Case> cases = {
      {"SELECT 1 AS a, 2 AS b", {"a", "b"}},
      {"SELECT 1 AS a, 2 AS A, 3 AS a", {"a", "A_1", "a_2"}},
      {"SELECT 1 AS a_1, 2 AS a, 3 AS a", {"a_1", "a", "a_2"}},
      {"SELECT 1 AS a, 2 AS a, 3 AS a_1", {"a", "a_1", "a_1_1"}},
      {"SELECT 1 AS 名前, 2 AS 名前", {"名前", "名前_1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db->Prepare(c.sql)->ColumnNames(), c.names) << c.sql;
  }
}

TEST_F(SQLiteConnectionTest, OnlyTheFirstStatementOfATextRuns) {
  auto db = Connection::Open(folder_ / "t.db");
  // ExecuteDirect runs only the first statement of a text, so table u is never created and t
  // receives one row; Prepare does the same, so the count reads 1.
  db->ExecuteDirect("CREATE TABLE t(a); CREATE TABLE u(a)");
  db->ExecuteDirect("INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)");
  EXPECT_EQ(Single(*db, "SELECT count(*) FROM t; SELECT 99"), "1");
  EXPECT_EQ(Single(*db, "SELECT count(*) FROM sqlite_master WHERE name='u'"), "0");
}

TEST_F(SQLiteConnectionTest, FinishedStatementIsNotRunAgain) {
  auto db = Connection::Open(folder_ / "t.db");
  db->ExecuteDirect("CREATE TABLE t(a)");
  // Once Execute has run the statement to its end, Step gives no row, and a second Execute adds
  // nothing, so t holds one row.
  auto insert = db->Prepare("INSERT INTO t VALUES(1)");
  insert->Execute();
  EXPECT_FALSE(insert->Step());
  insert->Execute();
  EXPECT_EQ(Single(*db, "SELECT count(*) FROM t"), "1");
}

TEST_F(SQLiteConnectionTest, TextWithoutStatementDoesNothing) {
  auto db = Connection::Open(folder_ / "t.db");
  // A text without a statement prepares to nothing: no columns, no rows and no names, and
  // ExecuteDirect accepts it without failing.
  for (const std::string sql : {"", "   ", "-- only a comment", "/* block */"}) {
    auto statement = db->Prepare(sql);
    EXPECT_EQ(statement->ColumnCount(), 0) << sql;
    EXPECT_FALSE(statement->Step()) << sql;
    EXPECT_TRUE(statement->ColumnNames().empty()) << sql;
    db->ExecuteDirect(sql);
  }
}

TEST_F(SQLiteConnectionTest, NamedParametersBindTextAndUnboundOnesReadAsNull) {
  auto db = Connection::Open(folder_ / "t.db");
  auto statement = db->Prepare("SELECT :name, typeof(:other), :name || 'x'");
  statement->BindText(":name", "O'Brien");
  // Binding a name the statement does not hold is ignored; :other is never bound, so typeof
  // reports null.
  statement->BindText(":unknown", "ignored");
  ASSERT_TRUE(statement->Step());
  EXPECT_EQ(statement->ColumnText(0), "O'Brien");
  EXPECT_EQ(statement->ColumnText(1), "null");
  EXPECT_EQ(statement->ColumnText(2), "O'Brienx");

  auto bare = db->Prepare("SELECT :name");
  // A name given without its ':' still binds to :name.
  bare->BindText("name", "bare");
  ASSERT_TRUE(bare->Step());
  EXPECT_EQ(bare->ColumnText(0), "bare");
}

TEST_F(SQLiteConnectionTest, CommitKeepsWorkAndDestructionRollsBackAnOpenTransaction) {
  std::string path = folder_ / "t.db";
  {
    auto db = Connection::Open(path);
    db->ExecuteDirect("CREATE TABLE t(a)");
    db->StartTransaction();
    EXPECT_TRUE(db->TransactionStarted());
    db->ExecuteDirect("INSERT INTO t VALUES('kept')");
    db->Commit();
    EXPECT_FALSE(db->TransactionStarted());
    db->StartTransaction();
    db->ExecuteDirect("INSERT INTO t VALUES('lost')");
    auto pending = db->Prepare("SELECT a FROM t");
    ASSERT_TRUE(pending->Step());  // a reader still open must not stop the rollback
  }
  // After the destructor's rollback no journal file is left beside the database, and only the
  // committed row remains.
  EXPECT_FALSE(FileExists(path + "-journal"));
  auto db = Connection::Open(path);
  EXPECT_EQ(Rows(*db, "SELECT a FROM t"), (std::vector<std::vector<std::string>>{{"kept"}}));
}

TEST_F(SQLiteConnectionTest, RawTransactionTextsLeaveTheFlagAlone) {
  auto db = Connection::Open(folder_ / "t.db");
  db->ExecuteDirect("CREATE TABLE t(a)");
  db->StartTransaction();
  // The raw texts end and begin a transaction in the database but leave the started flag set. The
  // first Commit then ends the raw transaction and clears the flag, so the second Commit is
  // refused.
  db->ExecuteDirect("End Transaction");
  db->ExecuteDirect("Begin Transaction");
  EXPECT_TRUE(db->TransactionStarted());
  db->Commit();
  EXPECT_EQ(FailureMessage([&] { db->Commit(); }),
            "TSQLite3Connection : cannot commit - no transaction is active");
}

TEST_F(SQLiteConnectionTest, ErrorsCarryTheConnectionNameAndSQLiteMessage) {
  auto db = Connection::Open(folder_ / "t.db");
  db->ExecuteDirect("CREATE TABLE t(a UNIQUE)");
  db->ExecuteDirect("INSERT INTO t VALUES(1)");
  // Each message is the connection's prefix followed by SQLite's own text, whether the error
  // arises at prepare or at a step.
  EXPECT_EQ(FailureMessage([&] { db->Prepare("SELECT * FROM missing"); }),
            "TSQLite3Connection : no such table: missing");
  EXPECT_EQ(FailureMessage([&] { db->ExecuteDirect("INSERT INTO t VALUES(1)"); }),
            "TSQLite3Connection : UNIQUE constraint failed: t.a");
  EXPECT_EQ(FailureMessage([&] { db->ExecuteDirect("SELEC 1"); }),
            "TSQLite3Connection : near \"SELEC\": syntax error");
}

TEST_F(SQLiteConnectionTest, BusyDatabaseFailsAtOnce) {
  std::string path = folder_ / "t.db";
  auto writer = Connection::Open(path);
  writer->ExecuteDirect("CREATE TABLE t(a)");
  // While the writer's transaction stays open, the second connection's insert fails at once with
  // "database is locked" instead of waiting.
  writer->StartTransaction();
  writer->ExecuteDirect("INSERT INTO t VALUES(1)");
  auto other = Connection::Open(path);
  EXPECT_EQ(FailureMessage([&] { other->ExecuteDirect("INSERT INTO t VALUES(2)"); }),
            "TSQLite3Connection : database is locked");
}

TEST_F(SQLiteConnectionTest, LibraryThatCannotBeLoadedIsReported) {
  // A missing file, a library that is not SQLite and an empty name all give the same message with
  // the name quoted, and no database file is created.
  for (const std::string library : {"/nonexistent/libsqlite3.so.0", "libc.so.6", ""}) {
    SQLiteDefaultLibrary() = library;
    EXPECT_EQ(FailureMessage([&] { Connection::Open(folder_ / "t.db"); }),
              "Can not load SQLite client library \"" + library + "\". Check your installation.");
  }
  EXPECT_FALSE(FileExists(folder_ / "t.db"));
}

TEST_F(SQLiteConnectionTest, KeyIsIgnoredByThePlainLibrary) {
  std::string path = folder_ / "plain.db";
  {
    // The plain library ignores the key, so the file begins with SQLite's usual header text.
    auto db = Connection::Open(path, "secret");
    db->ExecuteDirect("CREATE TABLE t(a)");
  }
  EXPECT_EQ(ReadFile(path).substr(0, 15), "SQLite format 3");
}

TEST_F(SQLiteConnectionTest, KeyEnciphersWithSqlCipher) {
  if (access(kSqlCipherLibrary, R_OK) != 0) {
    GTEST_SKIP() << kSqlCipherLibrary << " is not installed";
  }
  std::string path = folder_ / "secret.db";
  // Set after SetUp; TearDown still puts back the saved setting.
  SQLiteDefaultLibrary() = kSqlCipherLibrary;
  {
    auto db = Connection::Open(path, "right key");
    db->ExecuteDirect("CREATE TABLE t(a)");
    db->ExecuteDirect("INSERT INTO t VALUES('hidden')");
  }
  // With a key, SQLCipher enciphers the whole file, header included.
  EXPECT_NE(ReadFile(path).substr(0, 15), "SQLite format 3");
  {
    auto db = Connection::Open(path, "right key");
    EXPECT_EQ(Single(*db, "SELECT a FROM t"), "hidden");
  }
  // Each library words the message its own way.
  auto unreadable = [&](const std::string& key) {
    auto db = Connection::Open(path, key);
    std::string message = FailureMessage([&] { db->Prepare("SELECT a FROM t"); });
    return message.starts_with("TSQLite3Connection : ") &&
           message.find("not a database") != std::string::npos;
  };
  EXPECT_TRUE(unreadable("wrong key"));
  EXPECT_TRUE(unreadable(""));
  SQLiteDefaultLibrary() = library_;  // both libraries stay loaded side by side
  // Back on the plain library, even the right key cannot read the enciphered file.
  EXPECT_TRUE(unreadable("right key"));
}

}  // namespace
}  // namespace tavimo
