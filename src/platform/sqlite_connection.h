// Our own connection layer over the SQLite library loaded at run time.
// Above this header nobody sees a raw sqlite3 pointer or result code: a
// Connection owns the open database and its transaction, a Statement owns one
// prepared statement. Every SQLite failure is raised as a Failure with the
// message "TSQLite3Connection : " followed by SQLite's own message.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tavimo {

struct SQLiteApi;  // the table of library functions, sqlite_library.h

// The library that a connection loads when it opens: a file name or path.
// Starts as "libsqlite3.so". Every routine that opens a database sets it first.
std::string& SQLiteDefaultLibrary();

class Statement;

class Connection {
 public:
  // Opens `path` through the library named by SQLiteDefaultLibrary() (loaded
  // once per path and kept), creating a missing file when its folder exists.
  // When `key` is not empty and the library offers sqlite3_key, the key is
  // handed over right after the open. A statement that meets a lock held by
  // another connection waits up to `busy_timeout` for it (the default waits
  // not at all) before it fails with SQLite's "database is locked".
  // Raises: "Database connect string (DatabaseName) not filled in!" for an
  // empty path; "Can not load SQLite client library "<lib>". Check your
  // installation." when the library cannot be loaded; the SQLite message of
  // a failed open.
  static std::unique_ptr<Connection> Open(
      const std::string& path, const std::string& key = "",
      std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(0));
  ~Connection();  // an open transaction is rolled back, then the file closed
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs the first SQL statement of `sql` to its end, rows ignored.
  void ExecuteDirect(const std::string& sql);

  // The transaction object: StartTransaction sends "BEGIN", Commit "COMMIT".
  // A raw "End Transaction" / "Begin Transaction" through ExecuteDirect
  // leaves the flag alone; the caller tracks what it means.
  void StartTransaction();
  void Commit();
  bool TransactionStarted() const { return transaction_started_; }
  void MarkTransactionStarted() { transaction_started_ = true; }

  // Compiles the first SQL statement of `sql`; text after it is ignored. A
  // text with no statement (blank, or only a comment) gives a statement that
  // does nothing.
  std::unique_ptr<Statement> Prepare(const std::string& sql);

  // Raises the Failure for the connection's current SQLite error.
  [[noreturn]] void Fail() const;

 private:
  Connection(const SQLiteApi* api, void* db) : api_(api), db_(db) {}
  const SQLiteApi* api_;
  void* db_;
  bool transaction_started_ = false;
  friend class Statement;
};

class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds a text value to the named parameter, given as written in the SQL
  // (":name") or by its bare name ("name", taken as ":name"); unknown names
  // are ignored.
  void BindText(const std::string& name, const std::string& value);

  // Advances to the next row: true while a row is there, false once the
  // statement has run to its end (it is not run again). Raises on error.
  bool Step();
  // Runs the statement to its end, ignoring rows.
  void Execute();

  int ColumnCount() const;
  // Column names in order; a name that repeats an earlier one (ASCII letter
  // case ignored) gets the first of "_1", "_2", ... that makes it unique.
  std::vector<std::string> ColumnNames() const;
  // The value of column i of the current row as text: integers in decimal,
  // floats in the general form (15 significant digits), text and blobs as
  // stored, NULL as the empty text.
  std::string ColumnText(int i) const;

 private:
  friend class Connection;
  Statement(Connection* connection, void* stmt)
      : connection_(connection), api_(connection->api_), stmt_(stmt) {}
  Connection* connection_;
  // Kept apart from the connection so that a statement released after its
  // connection still finalizes safely (the database closes once both are gone).
  const SQLiteApi* api_;
  void* stmt_;  // null for a text with no statement
  bool done_ = false;
};

// One connection kept for reuse by its owner (a request), to serve several
// reads of one file: Get opens it at the first call, and opens it afresh when
// the path or the library setting differs from the last call's, or when the
// file at the path is no longer the one it opened (replaced by another file,
// or removed) or could not be looked at when it was opened. Reads that run
// in autocommit mode on it see every change committed before they start, as
// a connection of their own would. Get raises as Connection::Open; the
// connection goes with the owner.
class ReusableConnection {
 public:
  Connection& Get(const std::string& path);

 private:
  bool StillValid(const std::string& path) const;
  std::unique_ptr<Connection> connection_;
  std::string path_;
  std::string library_;
  bool identified_ = false;  // device_ and inode_ are those of the opened file
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
};

}  // namespace tavimo
