#include "platform/sqlite_connection.h"

#include <sys/stat.h>

#include <climits>

#include "platform/failure.h"
#include "platform/float_text.h"
#include "platform/sqlite_library.h"
#include "platform/text.h"

namespace tavimo {
namespace {

sqlite3* Db(void* db) { return static_cast<sqlite3*>(db); }
sqlite3_stmt* Stmt(void* stmt) { return static_cast<sqlite3_stmt*>(stmt); }

[[noreturn]] void FailWith(const std::string& sqlite_message) {
  throw Failure("TSQLite3Connection : " + sqlite_message);
}

// The byte count handed to SQLite; the terminating NUL that std::string keeps
// is included, which spares SQLite a copy of the text.
int SqlBytes(const std::string& sql) {
  if (sql.size() >= static_cast<size_t>(INT_MAX)) FailWith("string or blob too big");
  return static_cast<int>(sql.size()) + 1;
}

bool NameTaken(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& taken : names) {
    if (EqualsIgnoreCase(taken, name)) return true;
  }
  return false;
}

std::string UniqueName(const std::vector<std::string>& earlier, const std::string& name) {
  if (!NameTaken(earlier, name)) return name;
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!NameTaken(earlier, candidate)) return candidate;
  }
}

}  // namespace

std::string& SQLiteDefaultLibrary() {
  static std::string library = "libsqlite3.so";
  return library;
}

std::unique_ptr<Connection> Connection::Open(const std::string& path, const std::string& key,
                                             std::chrono::milliseconds busy_timeout) {
  if (path.empty()) throw Failure("Database connect string (DatabaseName) not filled in!");
  const SQLiteApi& api = LoadSQLiteLibrary(SQLiteDefaultLibrary());
  sqlite3* db = nullptr;
  // A connection is used by one thread only, so SQLite need not lock it.
  int rc = api.open_v2(path.c_str(), &db,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (db == nullptr) FailWith("out of memory");
  // From here the connection owns the handle, so a failure below closes it.
  std::unique_ptr<Connection> connection(new Connection(&api, db));
  if (rc != SQLITE_OK) connection->Fail();
  // SQLite retries a lock held by another connection until the time is up;
  // 0 fails at once.
  api.busy_timeout(db, static_cast<int>(busy_timeout.count()));
  if (!key.empty() && api.key != nullptr) {
    if (api.key(db, key.data(), static_cast<int>(key.size())) != SQLITE_OK) connection->Fail();
  }
  return connection;
}

Connection::~Connection() {
  // Statements still open are finalized by their owners; close_v2 defers the
  // actual close until then. A rollback failure leaves nothing to do but
  // close, which abandons the transaction anyway.
  if (api_->get_autocommit(Db(db_)) == 0) {
    sqlite3_stmt* rollback = nullptr;
    if (api_->prepare_v2(Db(db_), "ROLLBACK", -1, &rollback, nullptr) == SQLITE_OK) {
      api_->step(rollback);
    }
    api_->finalize(rollback);
  }
  api_->close_v2(Db(db_));
}

void Connection::Fail() const { FailWith(api_->errmsg(Db(db_))); }

void Connection::ExecuteDirect(const std::string& sql) { Prepare(sql)->Execute(); }

void Connection::StartTransaction() {
  ExecuteDirect("BEGIN");
  transaction_started_ = true;
}

void Connection::Commit() {
  ExecuteDirect("COMMIT");
  transaction_started_ = false;
}

std::unique_ptr<Statement> Connection::Prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (api_->prepare_v2(Db(db_), sql.c_str(), SqlBytes(sql), &stmt, nullptr) != SQLITE_OK) {
    api_->finalize(stmt);
    Fail();
  }
  return std::unique_ptr<Statement>(new Statement(this, stmt));
}

Statement::~Statement() { api_->finalize(Stmt(stmt_)); }

void Statement::BindText(const std::string& name, const std::string& value) {
  if (stmt_ == nullptr) return;
  bool prefixed = !name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$');
  std::string written = prefixed ? name : ":" + name;
  int index = api_->bind_parameter_index(Stmt(stmt_), written.c_str());
  if (index == 0) return;
  if (value.size() >= static_cast<size_t>(INT_MAX)) FailWith("string or blob too big");
  if (api_->bind_text(Stmt(stmt_), index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT) != SQLITE_OK) {
    connection_->Fail();
  }
}

bool Statement::Step() {
  // SQLite would start a finished statement over, running its writes twice.
  if (stmt_ == nullptr || done_) return false;
  int rc = api_->step(Stmt(stmt_));
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    done_ = true;
    return false;
  }
  connection_->Fail();
}

void Statement::Execute() {
  while (Step()) {
  }
}

int Statement::ColumnCount() const {
  return stmt_ == nullptr ? 0 : api_->column_count(Stmt(stmt_));
}

std::vector<std::string> Statement::ColumnNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < ColumnCount(); ++i) {
    const char* name = api_->column_name(Stmt(stmt_), i);
    names.push_back(UniqueName(names, name == nullptr ? "" : name));
  }
  return names;
}

std::string Statement::ColumnText(int i) const {
  if (stmt_ == nullptr) return "";
  // The column's value object is read directly: one lookup of the column
  // instead of one per call. Reading it without the statement's mutex is
  // safe because connections are opened without one (one thread each).
  sqlite3_value* value = api_->column_value(Stmt(stmt_), i);
  switch (api_->value_type(value)) {
    case SQLITE_INTEGER:
      return std::to_string(api_->value_int64(value));
    case SQLITE_FLOAT:
      return FloatText(api_->value_double(value));
    case SQLITE_NULL:
      return "";
    case SQLITE_BLOB: {
      const char* bytes = static_cast<const char*>(api_->value_blob(value));
      return bytes == nullptr ? "" : std::string(bytes, api_->value_bytes(value));
    }
    default: {
      const char* text = reinterpret_cast<const char*>(api_->value_text(value));
      return text == nullptr ? "" : std::string(text, api_->value_bytes(value));
    }
  }
}

bool ReusableConnection::StillValid(const std::string& path) const {
  struct stat info {};
  return connection_ != nullptr && identified_ && path == path_ &&
         library_ == SQLiteDefaultLibrary() && stat(path.c_str(), &info) == 0 &&
         info.st_dev == device_ && info.st_ino == inode_;
}

Connection& ReusableConnection::Get(const std::string& path) {
  if (StillValid(path)) return *connection_;
  connection_.reset();
  connection_ = Connection::Open(path);
  path_ = path;
  library_ = SQLiteDefaultLibrary();
  struct stat info {};
  // A file that cannot be looked at leaves no identity to match (not even
  // the previous file's), so the next call opens it again.
  identified_ = stat(path.c_str(), &info) == 0;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return *connection_;
}

}  // namespace tavimo
